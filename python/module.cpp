// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

// nemivar._nemivar: the library's handles as Python objects and its failures
// as nemivar.Error. Thin on purpose: every result comes from libnemivar; this
// file maps a file handle to a File, a group to an Icon, a status to an
// exception, and releases the interpreter's lock while the library reads a
// file or makes an image.
#include <nemivar/nemivar.h>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace py = pybind11;

namespace {

// The exception classes of nemivar._errors, looked up once at import and kept
// for the life of the interpreter.
struct ErrorClasses {
  py::handle error;
  py::handle no_icons;
  py::handle status;
};
ErrorClasses error_classes;

// Text from the library is UTF-8; a name that is not (a lone UTF-16
// surrogate in a resource name) keeps its bytes as surrogate escapes, as
// os.fsdecode does, instead of failing.
py::str text(std::string_view utf8) {
  PyObject* s = PyUnicode_DecodeUTF8(utf8.data(), static_cast<Py_ssize_t>(utf8.size()), "surrogateescape");
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

struct ErrorFree {
  void operator()(nemivar_error* error) const { nemivar_error_free(error); }
};
using ErrorPtr = std::unique_ptr<nemivar_error, ErrorFree>;

struct BytesFree {
  void operator()(nemivar_bytes* bytes) const { nemivar_bytes_free(bytes); }
};
using BytesPtr = std::unique_ptr<nemivar_bytes, BytesFree>;

struct GroupInfoFree {
  void operator()(nemivar_group_info* info) const { nemivar_group_info_free(info); }
};
using GroupInfoPtr = std::unique_ptr<nemivar_group_info, GroupInfoFree>;

struct VersionInfoFree {
  void operator()(nemivar_version_info* info) const { nemivar_version_info_free(info); }
};
using VersionInfoPtr = std::unique_ptr<nemivar_version_info, VersionInfoFree>;

// "1.2.3.4" of four parts of a fixed version.
std::string version_text(const unsigned (&parts)[4]) {
  return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]) + "." +
         std::to_string(parts[3]);
}

// Raises the library's failure as nemivar.Error, or nemivar.NoIconsError
// for "no icons": the description and number are the library's own.
[[noreturn]] void raise_failure(int status, nemivar_error* raw) {
  ErrorPtr error(raw);
  std::string description = "nemivar: failure " + std::to_string(status);
  int number = 0;
  if (error) {
    if (const char* d = nemivar_error_description(error.get()); d != nullptr) description = d;
    number = nemivar_error_number(error.get());
  }
  py::handle cls = status == NEMIVAR_ERROR_NO_ICONS ? error_classes.no_icons : error_classes.error;
  py::object kind;
  try {
    kind = error_classes.status(status);
  } catch (py::error_already_set&) {
    kind = py::int_(status);  // a status this module does not know yet
  }
  py::object exception = cls(text(description), number, kind);
  PyErr_SetObject(cls.ptr(), exception.ptr());
  throw py::error_already_set();
}

// An open file: the library's handle, closed once, used by one thread at a
// time (the library's rule for a handle). Calls wait for the handle's lock
// with the interpreter's lock released, so a thread reading a large file
// holds up neither the interpreter nor a thread on another file.
class FileHandle {
 public:
  explicit FileHandle(nemivar_file* file) : file_(file) {}
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { nemivar_close(file_); }

  // Runs call(file, &error) -> status; raises its failure.
  template <class Call>
  void run(Call&& call) {
    nemivar_error* error = nullptr;
    if (const int status = run_status(std::forward<Call>(call), &error); status != NEMIVAR_OK) {
      raise_failure(status, error);
    }
  }

  // Runs call(file, error) -> status and returns the status; raises
  // ValueError on a closed file.
  template <class Call>
  int run_status(Call&& call, nemivar_error** error) {
    int status = NEMIVAR_OK;
    bool was_closed = false;
    {
      py::gil_scoped_release release;
      std::lock_guard lock(mutex_);
      if (file_ == nullptr) {
        was_closed = true;
      } else {
        status = std::forward<Call>(call)(file_, error);
      }
    }
    if (was_closed) throw py::value_error("I/O operation on closed nemivar file");
    return status;
  }

  void close() {
    py::gil_scoped_release release;
    std::lock_guard lock(mutex_);
    nemivar_close(file_);
    file_ = nullptr;
    closed_ = true;
  }
  bool closed() const { return closed_; }

 private:
  std::mutex mutex_;
  nemivar_file* file_;
  std::atomic<bool> closed_{false};
};

py::bytes take_bytes(nemivar_bytes* raw) {
  BytesPtr bytes(raw);
  if (!bytes) return py::bytes();
  return py::bytes(reinterpret_cast<const char*>(bytes->data), bytes->size);
}

const char* kind_name(nemivar_kind kind) { return kind == NEMIVAR_CURSORS ? "cursor" : "icon"; }

// One icon (or cursor) group of a file: what the library says of it, read
// once, and its exports, made when asked.
class Icon {
 public:
  Icon(std::shared_ptr<FileHandle> file, nemivar_kind kind, std::size_t index)
      : file_(std::move(file)), kind_(kind), index_(index) {
    nemivar_group_info* raw = nullptr;
    nemivar_error* error = nullptr;
    const int status = file_->run_status(
        [&](nemivar_file* f, nemivar_error** e) { return nemivar_group_info_get(f, kind_, index_, &raw, e); },
        &error);
    if (status == NEMIVAR_ERROR_IMAGE) {
      // The window counts the icon, but its stored group cannot be read:
      // resource and images are None (as --json's null), and the exports
      // say why when asked.
      ErrorPtr ignored(error);
      resource_ = py::none();
      images_ = py::none();
      left_out_ = py::none();
      return;
    }
    if (status != NEMIVAR_OK) raise_failure(status, error);
    GroupInfoPtr info(raw);
    if (info->has_id) {
      resource_ = py::int_(info->id);
    } else {
      resource_ = text(info->name != nullptr ? info->name : "");
    }
    py::list images;
    for (std::size_t k = 0; k < info->image_count; ++k) {
      const nemivar_image_info& image = info->images[k];
      images.append(py::make_tuple(image.width, image.height, image.bits, image.png != 0));
    }
    images_ = std::move(images);
    left_out_ = py::int_(info->left_out_count);
  }

  std::size_t index() const { return index_; }
  const char* kind() const { return kind_name(kind_); }
  py::object resource() const { return resource_; }
  // A copy: the caller may change it.
  py::object images() const { return images_.is_none() ? images_ : py::list(images_); }
  py::object left_out() const { return left_out_; }

  py::bytes group_ico() const {
    nemivar_bytes* bytes = nullptr;
    file_->run([&](nemivar_file* f, nemivar_error** error) {
      return nemivar_group_file(f, kind_, index_, &bytes, error);
    });
    return take_bytes(bytes);
  }

  py::bytes png(std::optional<int> size, std::optional<std::size_t> image) const {
    if (size && image) throw py::value_error("png: give size or image, not both");
    nemivar_png_request request{};
    request.kind = size ? NEMIVAR_PNG_SIDE : image ? NEMIVAR_PNG_IMAGE : NEMIVAR_PNG_LARGEST;
    request.side = size.value_or(0);
    request.image = image.value_or(0);
    nemivar_bytes* bytes = nullptr;
    file_->run([&](nemivar_file* f, nemivar_error** error) {
      return nemivar_png(f, kind_, index_, &request, &bytes, nullptr, error);
    });
    return take_bytes(bytes);
  }

  py::bytes ico16() const {
    if (kind_ != NEMIVAR_ICONS) throw py::value_error("ico16: a cursor group has no 16-colour icon file");
    nemivar_bytes* bytes = nullptr;
    file_->run([&](nemivar_file* f, nemivar_error** error) { return nemivar_ico16(f, index_, &bytes, error); });
    return take_bytes(bytes);
  }

  py::list write_theme(const py::object& dir, const py::object& name) const {
    if (kind_ != NEMIVAR_ICONS) throw py::value_error("write_theme: a cursor group is no icon of a theme");
    py::object os = py::module_::import("os");
    py::object fspath = os.attr("fspath")(dir);
    std::string folder = py::isinstance<py::bytes>(fspath) ? std::string(py::bytes(fspath))
                                                           : std::string(py::bytes(os.attr("fsencode")(fspath)));
    const std::string icon_name = py::str(name);
    if (folder.find('\0') != std::string::npos || icon_name.find('\0') != std::string::npos)
      throw py::value_error("write_theme: embedded null byte");
    nemivar_paths* raw = nullptr;
    file_->run([&](nemivar_file* f, nemivar_error** error) {
      return nemivar_write_theme(f, index_, folder.c_str(), icon_name.c_str(), &raw, error);
    });
    std::unique_ptr<nemivar_paths, void (*)(nemivar_paths*)> paths(raw, nemivar_paths_free);
    py::list written;
    for (std::size_t k = 0; paths && k < paths->count; ++k) written.append(os.attr("fsdecode")(py::bytes(paths->paths[k])));
    return written;
  }

  std::string repr() const {
    std::string r = "<nemivar.Icon ";
    r += kind();
    r += " " + std::to_string(index_) + " ";
    r += py::repr(resource_).cast<std::string>();
    r += images_.is_none() ? std::string(", unreadable>") : ", " + std::to_string(py::len(images_)) + " images>";
    return r;
  }

 private:
  std::shared_ptr<FileHandle> file_;
  nemivar_kind kind_;
  std::size_t index_;
  py::object resource_;
  py::object images_;  // a list, or None
  py::object left_out_;  // an int, or None
};

// An open file: a sequence of its icons, as the window counts them, in its
// order; its cursor groups apart.
class File {
 public:
  File(nemivar_file* file, py::object name) : file_(std::make_shared<FileHandle>(file)), name_(std::move(name)) {}

  std::size_t count(nemivar_kind kind) {
    if (closed()) throw py::value_error("I/O operation on closed nemivar file");
    std::optional<std::size_t>& cached = kind == NEMIVAR_CURSORS ? cursor_count_ : icon_count_;
    if (!cached) {
      std::size_t n = 0;
      file_->run([&](nemivar_file* f, nemivar_error** error) { return nemivar_count(f, kind, &n, error); });
      cached = n;
    }
    return *cached;
  }

  // Past the count: IndexError; but a file with none of the kind raises the
  // library's failure, which says why (NoIconsError "has no icons", or
  // Error "has no icons: not a PE, NE, icon or cursor file").
  Icon at(nemivar_kind kind, Py_ssize_t index) {
    const auto n = static_cast<Py_ssize_t>(count(kind));
    if (n == 0) return Icon(file_, kind, 0);
    if (index < 0) index += n;
    if (index < 0 || index >= n) throw py::index_error(std::string(kind_name(kind)) + " index out of range");
    return Icon(file_, kind, static_cast<std::size_t>(index));
  }

  py::list all(nemivar_kind kind) {
    py::list icons;
    const std::size_t n = count(kind);
    for (std::size_t i = 0; i < n; ++i) icons.append(Icon(file_, kind, i));
    return icons;
  }

  py::list slice(const py::slice& s) {
    std::size_t start = 0, stop = 0, step = 0, length = 0;
    if (!s.compute(count(NEMIVAR_ICONS), &start, &stop, &step, &length)) throw py::error_already_set();
    py::list icons;
    for (std::size_t k = 0; k < length; ++k) icons.append(Icon(file_, NEMIVAR_ICONS, start + k * step));
    return icons;
  }

  // A shortcut's one icon: where it comes from, as a dict; None otherwise.
  py::object origin() {
    if (closed()) throw py::value_error("I/O operation on closed nemivar file");
    nemivar_origin_info* raw = nullptr;
    file_->run([&](nemivar_file* f, nemivar_error** error) { return nemivar_origin(f, &raw, error); });
    const std::unique_ptr<nemivar_origin_info, void (*)(nemivar_origin_info*)> info(raw, nemivar_origin_free);
    if (!info->shortcut) return py::none();
    py::dict from;
    py::object os = py::module_::import("os");
    from["target"] = os.attr("fsdecode")(py::bytes(info->target));
    from["written"] = py::str(info->written);
    from["icon"] = info->index;
    from["group"] = info->group;
    return from;
  }

  // What nemivar-cli --info --json says of the file, as a dict: "name",
  // "version" ({"file", "product"} or None), "language" (or None) and
  // "strings" ({language: {key: value}}, the first of two equal keys).
  py::dict version_info() {
    nemivar_version_info* raw = nullptr;
    file_->run([&](nemivar_file* f, nemivar_error** e) { return nemivar_version_info_get(f, &raw, e); });
    const VersionInfoPtr info(raw);
    py::dict result;
    result["name"] = text(info->name);
    result["version"] = py::none();
    if (info->has_fixed) {
      py::dict version;
      version["file"] = version_text(info->file_version);
      version["product"] = version_text(info->product_version);
      result["version"] = version;
    }
    result["language"] = info->language != nullptr ? py::object(text(info->language)) : py::object(py::none());
    py::dict strings;
    for (std::size_t t = 0; t < info->table_count; ++t) {
      const nemivar_version_table& table = info->tables[t];
      py::str language = text(table.language);
      if (strings.contains(language)) continue;
      py::dict values;
      for (std::size_t k = 0; k < table.string_count; ++k) {
        py::str key = text(table.strings[k].key);
        if (!values.contains(key)) values[key] = text(table.strings[k].value);
      }
      strings[language] = values;
    }
    result["strings"] = strings;
    return result;
  }

  void close() { file_->close(); }
  bool closed() const { return file_->closed(); }
  py::object name() const { return name_; }

  std::string repr() const {
    std::string r = closed() ? "<closed nemivar.File" : "<nemivar.File";
    if (!name_.is_none()) r += " " + py::repr(name_).cast<std::string>();
    return r + ">";
  }

 private:
  std::shared_ptr<FileHandle> file_;
  py::object name_;
  std::optional<std::size_t> icon_count_;
  std::optional<std::size_t> cursor_count_;
};

// A contiguous view of a bytes-like object, released on every path.
class ContiguousBuffer {
 public:
  explicit ContiguousBuffer(const py::object& object) {
    if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0) throw py::error_already_set();
  }
  ContiguousBuffer(const ContiguousBuffer&) = delete;
  ContiguousBuffer& operator=(const ContiguousBuffer&) = delete;
  ~ContiguousBuffer() { PyBuffer_Release(&view_); }
  const void* data() const { return view_.buf; }
  std::size_t size() const { return static_cast<std::size_t>(view_.len); }

 private:
  Py_buffer view_{};
};

File open_file(const py::object& path, const py::object& data) {
  if (path.is_none() == data.is_none()) throw py::type_error("open: give a path or data=, not both");
  nemivar_file* file = nullptr;
  nemivar_error* error = nullptr;
  int status = NEMIVAR_OK;
  if (!path.is_none()) {
    // Any path-like; a str is encoded as the file system encodes names, so a
    // name that is not UTF-8 reaches the file as the same bytes.
    py::object os = py::module_::import("os");
    py::object fspath = os.attr("fspath")(path);
    py::bytes encoded = py::isinstance<py::bytes>(fspath) ? py::bytes(fspath) : py::bytes(os.attr("fsencode")(fspath));
    std::string name = encoded;
    if (name.find('\0') != std::string::npos) throw py::value_error("open: embedded null byte in path");
    {
      py::gil_scoped_release release;
      status = nemivar_open_path(name.c_str(), &file, &error);
    }
    if (status != NEMIVAR_OK) raise_failure(status, error);
    return File(file, fspath);
  }
  ContiguousBuffer buffer(data);
  {
    py::gil_scoped_release release;
    status = nemivar_open_memory(buffer.data(), buffer.size(), &file, &error);
  }
  if (status != NEMIVAR_OK) raise_failure(status, error);
  return File(file, py::none());
}

}  // namespace

PYBIND11_MODULE(_nemivar, m) {
  m.doc() = "The compiled part of the nemivar package (see help(nemivar)).";

  py::module_ errors = py::module_::import("nemivar._errors");
  error_classes.error = py::object(errors.attr("Error")).release();
  error_classes.no_icons = py::object(errors.attr("NoIconsError")).release();
  error_classes.status = py::object(errors.attr("Status")).release();

  m.attr("__version__") = nemivar_version();

  py::class_<Icon>(m, "Icon", R"doc(One icon group of a file (or one cursor group, in File.cursors).

Attributes:
  index     its place in the file's icons (or cursors), from 0
  kind      "icon" or "cursor"
  resource  the group resource's name ('MAINICON') or number (101)
  images    the stored images as (width, height, bits, png) tuples, in the
            group's order, as nemivar-cli --list says them
  left_out  how many of the group's images cannot be read (an entry that
            lies past the end of the file): they are not in images, and
            the exports are made from the others
  (all three None where the stored group cannot be read, as --json's null:
  group_ico() and png() then raise nemivar.Error with the reason, while
  ico16() draws the icon as the window does)

Icons are made by a File (f[0], list(f), f.cursors), not by callers; they
stay usable while their file is open.)doc")
      .def_property_readonly("index", &Icon::index, "Its place in the file's icons (or cursors), from 0.")
      .def_property_readonly("kind", &Icon::kind, "\"icon\" or \"cursor\".")
      .def_property_readonly("resource", &Icon::resource,
                             "The group resource's name (str) or number (int); None if unreadable.")
      .def_property_readonly("images", &Icon::images,
                             "The stored images: a list of (width, height, bits, png) tuples; None if unreadable.")
      .def_property_readonly("left_out", &Icon::left_out,
                             "How many of the group's images cannot be read (not in images); None if unreadable.")
      .def("group_ico", &Icon::group_ico,
           R"doc(The group as the file stores it: an icon file (.ico), or for a cursor group a
cursor file (.cur); the bytes nemivar-cli --format group (or cur) writes.)doc")
      .def("png", &Icon::png, py::arg("size") = py::none(), py::kw_only(), py::arg("image") = py::none(),
           R"doc(A PNG of the icon, as nemivar-cli --format png writes it.

png()             the largest stored image
png(size=256)     size x size pixels, made from the best image and scaled as
                  --size scales
png(image=k)      stored image k (from 0), at its own size)doc")
      .def("ico16", &Icon::ico16,
           R"doc(The icon as the 766-byte 16-colour icon file, byte for byte what the batch
program (and the window's save command) writes. Icons only: a cursor group
raises ValueError.)doc")
      .def("write_theme", &Icon::write_theme, py::arg("dir"), py::arg("name"),
           R"doc(Writes the icon as the desktop's icon theme wants it, the files nemivar-cli
--format hicolor writes: dir/NxN/apps/name.png for each square size stored and
each launcher size (16 24 32 48 64 128 256) missing, scaled from the next
larger image or enlarged from the largest; dir and its folders are made where
missing. name is what a desktop entry's Icon= key then names. Returns the
paths written, smallest size first. Icons only: a cursor group raises
ValueError.)doc")
      .def("__repr__", &Icon::repr);

  py::class_<File>(m, "File", R"doc(An open file: a sequence of its icons, as the window counts them, in its order.

len(f), f[i], f[-1], f[1:3], iter(f): the icons (Icon objects). An index
past the icons raises IndexError, but any index of a file with none raises
the library's failure, which says why: NoIconsError ("has no icons"), or
Error for a file of no kind the readers know ("has no icons: not a PE, NE,
icon or cursor file"). Such a file opens, and len(f) is 0, as the window
counts it.
f.cursors: the cursor groups, a list of Icon objects of kind "cursor".
Use it as a context manager or call close(); an Icon of a closed file
raises ValueError. Made by nemivar.open().)doc")
      .def("__len__", [](File& f) { return f.count(NEMIVAR_ICONS); })
      .def("__getitem__", [](File& f, Py_ssize_t i) { return f.at(NEMIVAR_ICONS, i); }, py::arg("index"))
      .def("__getitem__", &File::slice, py::arg("index"))
      .def("__iter__", [](File& f) { return py::iter(f.all(NEMIVAR_ICONS)); })
      .def_property_readonly("icons", [](File& f) { return f.all(NEMIVAR_ICONS); },
                             "The icons, as a list (the same as list(f)).")
      .def_property_readonly("cursors", [](File& f) { return f.all(NEMIVAR_CURSORS); },
                             "The cursor groups, as a list of Icon objects of kind \"cursor\".")
      .def_property_readonly("name", &File::name, "The path it was opened from (None for data=).")
      .def_property_readonly("origin", &File::origin,
                             R"doc(For a shortcut (.lnk), which gives the one icon it shows: a dict with
"target" (the file the icon comes from), "written" (its path as the shortcut
writes it), "icon" (the index the shortcut writes) and "group" (the target's
group, from 0). None for any other file.)doc")
      .def_property_readonly("version_info", &File::version_info,
                             "What the file says of itself in its version resource, as nemivar-cli --info --json:\n"
                             "a dict of \"name\", \"version\" ({\"file\", \"product\"} or None), \"language\"\n"
                             "(or None) and \"strings\" ({language: {key: value}}).")
      .def_property_readonly("closed", &File::closed, "True once closed.")
      .def("close", &File::close, "Closes the file; closing twice is fine.")
      .def("__enter__", [](py::object self) { return self; })
      .def("__exit__", [](File& f, const py::args&) {
        f.close();
        return false;
      })
      .def("__repr__", &File::repr);

  // Shown as nemivar.File and nemivar.Icon, where callers meet them.
  m.attr("File").attr("__module__") = "nemivar";
  m.attr("Icon").attr("__module__") = "nemivar";

  m.def("open", &open_file, py::arg("path") = py::none(), py::kw_only(), py::arg("data") = py::none(),
        R"doc(Opens a program, library or icon file, by path (str, bytes or os.PathLike)
or from memory (data=, any bytes-like object; the bytes are copied).
Raises nemivar.Error when the file cannot be opened or read.)doc");
}
