// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// The C interface of the engine: handles over engine::EngineFile, every
// result copied into memory the library owns, every exception caught and
// turned into a status and a failure.
#include "nemivar/nemivar.h"

#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine_file.h"
#include "engine/group_facts.h"
#include "platform/failure.h"
#include "platform/text.h"

// Functions that can fail run their body inside Guard, which clears *error, lets the body throw
// and turns the exception into a status. A body checks its out pointer and sets the result to NULL
// or 0 before looking at the other arguments, then asks the engine held here and copies the answer
// out. Records with texts or arrays are built by the *Of helpers as a single block with inner
// pointers into itself, so one ::operator delete frees them whole. Those copies hold nothing of
// the engine's, so they outlive the file handle they came from.
struct nemivar_file {
  nemivar::engine::EngineFile engine;
};

// Made by Fail with new and given back through nemivar_error_free, which has to use delete because
// the string member needs its destructor run.
struct nemivar_error {
  int status = NEMIVAR_OK;
  int number = 0;
  std::string description;
};

namespace {

using nemivar::engine::EngineError;
using nemivar::engine::EngineFile;
using nemivar::engine::Problem;
using nemivar::resource::GroupKind;

// A failure of the caller's arguments, said before the engine is asked.
struct ArgumentError {
  // Only the pointer is kept while the exception travels, so it must point to text that outlives
  // the throw, such as a string literal. Fail receives it as a std::string and so owns a copy.
  const char* description;
};

// A failure still held in *error from an earlier call is overwritten here, not freed; a caller
// that reuses the variable frees the old failure first.
void Clear(nemivar_error** error) {
  if (error != nullptr) *error = nullptr;
}

// Sets *error (when asked for) and returns the status. Making the failure
// may itself run out of memory: then no failure is given, only the status.
int Fail(nemivar_error** error, int status, int number, std::string description) noexcept {
  if (error == nullptr) return status;
  try {
    *error = new nemivar_error{status, number, std::move(description)};
  } catch (...) {
    *error = nullptr;
  }
  return status;
}

// Runs `body` and turns whatever it throws into a status.
template <typename Body>
int Guard(nemivar_error** error, Body&& body) noexcept {
  // Cleared before the body runs, so a successful call leaves NULL and not the caller's
  // uninitialised pointer.
  Clear(error);
  try {
    body();
    return NEMIVAR_OK;
  } catch (const ArgumentError& failure) {
    return Fail(error, NEMIVAR_ERROR_ARGUMENT, 0, failure.description);
  } catch (const EngineError& failure) {
    // The engine's problem value goes out unchanged as the status, so the numbers of Problem have
    // to agree with enum nemivar_status. A problem without a number is reported as 0.
    return Fail(error, static_cast<int>(failure.problem()), failure.number().value_or(0),
                nemivar::Utf16ToUtf8(failure.description()));
  } catch (const std::bad_alloc&) {
    // std::bad_alloc is itself a std::exception, so this handler must stay above that one;
    // otherwise running out of memory would be reported as NEMIVAR_ERROR_IMAGE.
    return Fail(error, NEMIVAR_ERROR_MEMORY, 0, "out of memory");
  } catch (const nemivar::Failure& failure) {
    return Fail(error, NEMIVAR_ERROR_SAVE, failure.number(), nemivar::Utf16ToUtf8(failure.description()));
  } catch (const std::exception& failure) {
    return Fail(error, NEMIVAR_ERROR_IMAGE, 0, failure.what());
  } catch (...) {
    // Nothing may pass this point: Guard is noexcept and its callers are C functions, so an
    // exception of an unknown type still has to become a status.
    return Fail(error, NEMIVAR_ERROR_IMAGE, 0, "unknown failure");
  }
}

// Throws instead of returning a flag, so a body can list its checks in order and the first NULL
// ends the call as NEMIVAR_ERROR_ARGUMENT with that text.
template <typename T>
void Need(const T* pointer, const char* what) {
  if (pointer == nullptr) throw ArgumentError{what};
}

GroupKind KindOf(nemivar_kind kind) {
  switch (kind) {
    case NEMIVAR_ICONS: return GroupKind::Icon;
    case NEMIVAR_CURSORS: return GroupKind::Cursor;
  }
  // Reached when a C caller passes a number that is neither enumerator, which the language lets it
  // do.
  throw ArgumentError{"kind is neither NEMIVAR_ICONS nor NEMIVAR_CURSORS"};
}

// One block: the record, then the bytes.
nemivar_bytes* BytesOf(const std::vector<std::byte>& bytes) {
  // With 8-byte pointers the record takes 16 bytes, so an icon file of 766 bytes gives a block of
  // 782 with its data at offset 16. The data are plain bytes and need no alignment.
  void* block = ::operator new(sizeof(nemivar_bytes) + bytes.size());
  auto* record = new (block) nemivar_bytes{};
  auto* data = static_cast<unsigned char*>(block) + sizeof(nemivar_bytes);
  // An empty vector may have a null data(), which memcpy must not be given even for zero bytes.
  // The record then has size 0 and a data pointer just past itself, which is not to be read.
  if (!bytes.empty()) std::memcpy(data, bytes.data(), bytes.size());
  record->data = data;
  record->size = bytes.size();
  return record;
}

// One block: the record, the images, the name and its terminating zero.
nemivar_group_info* InfoOf(const nemivar::resource::IconGroup& group) {
  // A group with a numeric id gets the empty text, so name is a valid string in both cases and
  // takes at least its terminating zero.
  const std::string name = group.name.id ? std::string() : nemivar::Utf16ToUtf8(group.name.name);
  const std::size_t count = group.images.size();
  const std::size_t images_at = sizeof(nemivar_group_info);
  // The images come directly after the record because they need int alignment; the characters can
  // start anywhere and go last. With 8-byte pointers, three images and the name "APP" give images
  // at 40, the name at 40 + 3 * 16 = 88 and a block of 92 bytes.
  const std::size_t name_at = images_at + count * sizeof(nemivar_image_info);
  void* block = ::operator new(name_at + name.size() + 1);
  auto* bytes = static_cast<unsigned char*>(block);
  auto* info = new (block) nemivar_group_info{};
  nemivar_image_info* images = nullptr;
  for (std::size_t k = 0; k < count; ++k) {
    const nemivar::engine::ImageFacts facts = nemivar::engine::FactsOf(group, k);
    nemivar_image_info* image = new (bytes + images_at + k * sizeof(nemivar_image_info))
        nemivar_image_info{facts.width, facts.height, facts.bits, facts.png ? 1 : 0};
    // Taken from the first record constructed, so a group without readable images keeps NULL here.
    if (k == 0) images = image;
  }
  char* text = reinterpret_cast<char*>(bytes + name_at);
  std::memcpy(text, name.c_str(), name.size() + 1);
  // Tests whether an id is present, not its value: an id of 0 still sets has_id.
  info->has_id = group.name.id ? 1 : 0;
  info->id = group.name.id ? *group.name.id : 0u;
  info->name = text;
  info->image_count = count;
  info->images = images;
  info->left_out_count = group.unread.size();
  return info;
}

// One block: the record, the pointers, then each path and its terminating zero.
nemivar_paths* PathsOf(const std::vector<std::u16string>& paths) {
  std::vector<std::string> texts;
  // Counted before the allocation because the pointers and texts share one block that cannot grow
  // later. Each path adds its UTF-8 length plus one.
  std::size_t text_bytes = 0;
  for (const std::u16string& path : paths) {
    texts.push_back(nemivar::Utf16ToUtf8(path));
    text_bytes += texts.back().size() + 1;
  }
  const std::size_t pointers_at = sizeof(nemivar_paths);
  // With 8-byte pointers, the paths "a/b.png" and "c.png" put the pointers at 16, the texts at 16
  // + 2 * 8 = 32 and the second text at 40; the block is 32 + 8 + 6 = 46 bytes.
  const std::size_t texts_at = pointers_at + texts.size() * sizeof(const char*);
  void* block = ::operator new(texts_at + text_bytes);
  auto* bytes = static_cast<unsigned char*>(block);
  auto* record = new (block) nemivar_paths{};
  auto* pointers = reinterpret_cast<const char**>(bytes + pointers_at);
  char* text = reinterpret_cast<char*>(bytes + texts_at);
  for (std::size_t k = 0; k < texts.size(); ++k) {
    std::memcpy(text, texts[k].c_str(), texts[k].size() + 1);
    pointers[k] = text;
    text += texts[k].size() + 1;
  }
  record->count = texts.size();
  record->paths = texts.empty() ? nullptr : pointers;
  return record;
}

using nemivar::engine::StoredTextUtf8;

// Used for the chosen table and for every table's own key, so a caller can find the chosen table
// by comparing info->language with each tables[i].language.
std::string LowerKey(std::u16string_view key) { return StoredTextUtf8(nemivar::engine::LanguageKey(key)); }

// The record, its tables, their strings and every text in one block, laid
// out in that order (each record's size is a multiple of a pointer's).
nemivar_version_info* VersionInfoOf(const nemivar::engine::ProgramInfo& program) {
  // The order of this list is a contract with the filling pass below, which takes the texts
  // strictly one after the other. A text added, dropped or moved here needs the same change there,
  // or later fields point to the wrong text.
  std::vector<std::string> texts;  // name, [language], then per table its key and its strings' keys and values
  std::size_t strings = 0;
  texts.push_back(StoredTextUtf8(program.name));
  const nemivar::resource::VersionInfo* version = program.version ? &*program.version : nullptr;
  // Can be null even when a version resource exists; then no language text is pushed and none is
  // taken below.
  const nemivar::resource::StringTable* chosen = version != nullptr ? version->Chosen() : nullptr;
  if (chosen != nullptr) texts.push_back(LowerKey(chosen->key));
  const std::size_t tables = version != nullptr ? version->tables.size() : 0;
  for (std::size_t t = 0; t < tables; ++t) {
    const nemivar::resource::StringTable& table = version->tables[t];
    texts.push_back(LowerKey(table.key));
    for (const nemivar::resource::VersionString& string : table.strings) {
      texts.push_back(StoredTextUtf8(string.key));
      texts.push_back(StoredTextUtf8(string.value));
    }
    strings += table.strings.size();
  }
  const std::size_t tables_at = sizeof(nemivar_version_info);
  const std::size_t strings_at = tables_at + tables * sizeof(nemivar_version_table);
  // With 8-byte pointers, one table of two strings puts the tables at 72, the strings at 72 + 24 =
  // 96 and the texts at 96 + 2 * 16 = 128.
  const std::size_t texts_at = strings_at + strings * sizeof(nemivar_version_string);
  std::size_t size = texts_at;
  for (const std::string& text : texts) size += text.size() + 1;
  void* block = ::operator new(size);
  auto* bytes = static_cast<unsigned char*>(block);
  auto* info = new (block) nemivar_version_info{};
  std::size_t next_text = texts_at, next_string = strings_at, k = 0;
  // Copies the next text of the list into the block and advances both the offset and the index, so
  // every call uses up one text and the order of the calls matters.
  const auto text = [&]() {
    char* at = reinterpret_cast<char*>(bytes + next_text);
    std::memcpy(at, texts[k].c_str(), texts[k].size() + 1);
    next_text += texts[k++].size() + 1;
    return at;
  };
  info->name = text();
  info->language = chosen != nullptr ? text() : nullptr;
  info->has_resource = version != nullptr ? 1 : 0;
  if (version != nullptr && version->fixed) {
    const nemivar::resource::FixedFileInfo& fixed = *version->fixed;
    info->has_fixed = 1;
    // Each 32-bit value packs two version parts, the high half first. File values 0x00060001 and
    // 0x1DB10000 come out as 6, 1, 7601, 0. Round i fills parts 2i and 2i + 1 of both versions,
    // the product's from halves[2 + i].
    const std::uint32_t halves[4] = {fixed.file_version_ms, fixed.file_version_ls, fixed.product_version_ms,
                                     fixed.product_version_ls};
    for (int i = 0; i < 2; ++i) {
      info->file_version[2 * i] = halves[i] >> 16;
      info->file_version[2 * i + 1] = halves[i] & 0xFFFF;
      info->product_version[2 * i] = halves[2 + i] >> 16;
      info->product_version[2 * i + 1] = halves[2 + i] & 0xFFFF;
    }
  }
  info->table_count = tables;
  for (std::size_t t = 0; t < tables; ++t) {
    const nemivar::resource::StringTable& stored = version->tables[t];
    auto* table = new (bytes + tables_at + t * sizeof(nemivar_version_table)) nemivar_version_table{};
    if (t == 0) info->tables = table;
    table->language = text();
    table->string_count = stored.strings.size();
    for (std::size_t i = 0; i < stored.strings.size(); ++i) {
      // The strings of all tables form one continuous run; next_string carries on from table to
      // table, and each table points to the first of its own. A table without strings keeps NULL.
      auto* string = new (bytes + next_string) nemivar_version_string{};
      next_string += sizeof(nemivar_version_string);
      if (i == 0) table->strings = string;
      // Key before value, as they were pushed; these must stay separate statements in this order.
      string->key = text();
      string->value = text();
    }
  }
  return info;
}

}  // namespace

extern "C" {

// A NULL failure reads as success, here and in the two functions below, so the result of a
// successful call can be queried without a check.
int nemivar_error_status(const nemivar_error* error) { return error != nullptr ? error->status : NEMIVAR_OK; }
int nemivar_error_number(const nemivar_error* error) { return error != nullptr ? error->number : 0; }
const char* nemivar_error_description(const nemivar_error* error) {
  // The text belongs to the failure and is gone after nemivar_error_free.
  return error != nullptr ? error->description.c_str() : "";
}
void nemivar_error_free(nemivar_error* error) { delete error; }

const char* nemivar_version(void) { return NEMIVAR_LIBRARY_VERSION; }

int nemivar_open_path(const char* path, nemivar_file** file, nemivar_error** error) {
  return Guard(error, [&] {
    Need(file, "file is NULL");
    *file = nullptr;
    // Checked after *file is set to NULL, so a bad path argument, like a failed open, leaves a
    // handle that nemivar_close accepts.
    Need(path, "path is NULL");
    *file = new nemivar_file{EngineFile::OpenPath(nemivar::Utf8ToUtf16(path))};
  });
}

int nemivar_open_memory(const void* data, size_t size, nemivar_file** file, nemivar_error** error) {
  return Guard(error, [&] {
    Need(file, "file is NULL");
    *file = nullptr;
    // NULL with size 0 is accepted as an empty file and left to the engine to judge.
    if (data == nullptr && size != 0) throw ArgumentError{"data is NULL"};
    const auto* first = static_cast<const std::byte*>(data);
    std::vector<std::byte> bytes(first, first + (data == nullptr ? 0 : size));
    *file = new nemivar_file{EngineFile::OpenBytes(std::move(bytes))};
  });
}

void nemivar_close(nemivar_file* file) { delete file; }

int nemivar_count(nemivar_file* file, nemivar_kind kind, size_t* count, nemivar_error** error) {
  return Guard(error, [&] {
    Need(count, "count is NULL");
    *count = 0;
    Need(file, "file is NULL");
    *count = file->engine.Count(KindOf(kind));
  });
}

int nemivar_group_info_get(nemivar_file* file, nemivar_kind kind, size_t index, nemivar_group_info** info,
                           nemivar_error** error) {
  return Guard(error, [&] {
    Need(info, "info is NULL");
    *info = nullptr;
    Need(file, "file is NULL");
    *info = InfoOf(*file->engine.Group(KindOf(kind), index));
  });
}

void nemivar_group_info_free(nemivar_group_info* info) {
  // The block came from ::operator new and the records in it have no destructors to run, so
  // releasing the raw memory is enough; the images and the name go with it.
  if (info != nullptr) ::operator delete(static_cast<void*>(info));
}

int nemivar_version_info_get(nemivar_file* file, nemivar_version_info** info, nemivar_error** error) {
  return Guard(error, [&] {
    Need(info, "info is NULL");
    *info = nullptr;
    Need(file, "file is NULL");
    *info = VersionInfoOf(file->engine.Info());
  });
}

void nemivar_version_info_free(nemivar_version_info* info) {
  if (info != nullptr) ::operator delete(static_cast<void*>(info));
}

void nemivar_bytes_free(nemivar_bytes* bytes) {
  if (bytes != nullptr) ::operator delete(static_cast<void*>(bytes));
}

int nemivar_ico16(nemivar_file* file, size_t index, nemivar_bytes** bytes, nemivar_error** error) {
  return Guard(error, [&] {
    Need(bytes, "bytes is NULL");
    *bytes = nullptr;
    Need(file, "file is NULL");
    *bytes = BytesOf(file->engine.Ico16(index));
  });
}

int nemivar_group_file(nemivar_file* file, nemivar_kind kind, size_t index, nemivar_bytes** bytes,
                       nemivar_error** error) {
  return Guard(error, [&] {
    Need(bytes, "bytes is NULL");
    *bytes = nullptr;
    Need(file, "file is NULL");
    *bytes = BytesOf(file->engine.GroupFile(KindOf(kind), index));
  });
}

int nemivar_png(nemivar_file* file, nemivar_kind kind, size_t index, const nemivar_png_request* request,
                nemivar_bytes** bytes, size_t* image, nemivar_error** error) {
  return Guard(error, [&] {
    Need(bytes, "bytes is NULL");
    *bytes = nullptr;
    Need(file, "file is NULL");
    Need(request, "request is NULL");
    nemivar::resource::PngRequest asked;
    // Only the field that belongs to the kind is read: side for NEMIVAR_PNG_SIDE, image for
    // NEMIVAR_PNG_IMAGE. The other may stay unset.
    switch (request->kind) {
      case NEMIVAR_PNG_LARGEST: asked = nemivar::engine::LargestPng(); break;
      case NEMIVAR_PNG_SIDE: asked = nemivar::engine::PngOfSide(request->side); break;
      case NEMIVAR_PNG_IMAGE: asked = nemivar::engine::PngOfImage(request->image); break;
      default: throw ArgumentError{"request kind is not a nemivar_png_kind"};
    }
    const nemivar::resource::IconPngFile png = file->engine.Png(KindOf(kind), index, asked);
    *bytes = BytesOf(png.bytes);
    // Set only once the PNG has been made and copied; after a failure *image still holds what the
    // caller had in it.
    if (image != nullptr) *image = png.plan.image;
  });
}

void nemivar_paths_free(nemivar_paths* paths) {
  if (paths != nullptr) ::operator delete(static_cast<void*>(paths));
}

int nemivar_write_theme(nemivar_file* file, size_t index, const char* dir, const char* name, nemivar_paths** paths,
                        nemivar_error** error) {
  return Guard(error, [&] {
    // Here the out pointer is optional: with NULL the theme is written all the same and no list is
    // made.
    if (paths != nullptr) *paths = nullptr;
    Need(file, "file is NULL");
    Need(dir, "dir is NULL");
    Need(name, "name is NULL");
    const std::vector<std::u16string> written =
        file->engine.WriteTheme(index, nemivar::Utf8ToUtf16(dir), nemivar::Utf8ToUtf16(name));
    if (paths != nullptr) *paths = PathsOf(written);
  });
}

}  // extern "C"

// Defined after the extern "C" block, but it keeps C linkage from its declaration in the header.
int nemivar_origin(nemivar_file* file, nemivar_origin_info** origin, nemivar_error** error) {
  return Guard(error, [&] {
    Need(origin, "origin is NULL");
    *origin = nullptr;
    Need(file, "file is NULL");
    // Empty when the file is not a shortcut. That is no failure: the record then has shortcut 0,
    // two empty texts and zeros.
    const auto& from = file->engine.Origin();
    const std::string target = from ? nemivar::Utf16ToUtf8(from->target) : std::string();
    const std::string written = from ? nemivar::Utf16ToUtf8(from->written) : std::string();
    // One block: the record, then both texts.
    void* block = ::operator new(sizeof(nemivar_origin_info) + target.size() + written.size() + 2);
    auto* info = static_cast<nemivar_origin_info*>(block);
    char* texts = static_cast<char*>(block) + sizeof(nemivar_origin_info);
    std::memcpy(texts, target.c_str(), target.size() + 1);
    // The second text starts behind the first one's terminating zero; the 2 added to the block
    // size is for both zeros. Texts of 5 and 3 bytes take 10 bytes, the second at offset 6.
    std::memcpy(texts + target.size() + 1, written.c_str(), written.size() + 1);
    *info = nemivar_origin_info{from ? 1 : 0, texts, texts + target.size() + 1, from ? from->index : 0,
                                from ? from->group : 0};
    *origin = info;
  });
}

void nemivar_origin_free(nemivar_origin_info* origin) {
  if (origin != nullptr) ::operator delete(static_cast<void*>(origin));
}
