// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#pragma once
// A read or write of many pieces (preadv, writev, pwritev) that the system
// may do in part: where it has come to in the pieces, the iovec array of
// what is left (at most IOV_MAX pieces a call), and the move past what a
// call did.

#include <limits.h>
#include <sys/uio.h>

#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

namespace nemivar::resource {

// `Byte` is std::byte (a read) or const std::byte (a write).
template <typename Byte>
class IoVector {
 public:
  explicit IoVector(std::span<const std::span<Byte>> pieces) : pieces_(pieces) { SkipFilled(); }

  bool done() const { return next_ == pieces_.size(); }
  // What is left, for the next call.
  std::span<const ::iovec> left() {
    vector_.clear();
    for (std::size_t k = next_; k < pieces_.size() && vector_.size() < IOV_MAX; ++k) {
      const std::size_t skip = k == next_ ? into_ : 0;
      if (pieces_[k].size() > skip) {
        // (iovec has no const: a write's pieces are only read.)
        vector_.push_back({const_cast<std::byte*>(pieces_[k].data() + skip), pieces_[k].size() - skip});
      }
    }
    return vector_;
  }
  // Past the `count` bytes a call did, at most what left() gave it.
  void Passed(std::size_t count) {
    while (count > 0 && !done()) {
      const std::size_t take = std::min(count, pieces_[next_].size() - into_);
      into_ += take;
      count -= take;
      SkipFilled();
    }
  }

 private:
  void SkipFilled() {
    while (next_ < pieces_.size() && into_ == pieces_[next_].size()) ++next_, into_ = 0;
  }

  std::span<const std::span<Byte>> pieces_;
  std::size_t next_ = 0, into_ = 0;  // what is left: pieces_[next_] from into_ on, and those after it
  std::vector<::iovec> vector_;
};

}  // namespace nemivar::resource
