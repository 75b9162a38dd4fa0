// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

/* libnemivar: the icons and cursors of Windows programs and libraries, read
 * by the same engine as the Nemivar window and its batch program.
 *
 * Plain C (C99), usable from C++. All text is UTF-8. Every function that can
 * fail returns an int status (NEMIVAR_OK, 0, or one of enum nemivar_status)
 * and, when `error` is not NULL, sets *error to a failure that the library
 * allocated (free it with nemivar_error_free); on success *error is NULL.
 *
 * There is no global state and nothing is written to the terminal. Different
 * handles may be used from different threads at once; one handle is used by
 * one thread at a time. Memory that the library hands out is freed by the
 * library's own functions. */
#ifndef NEMIVAR_NEMIVAR_H
#define NEMIVAR_NEMIVAR_H

#include <stddef.h>

#define NEMIVAR_VERSION_MAJOR 1
#define NEMIVAR_VERSION_MINOR 0
#define NEMIVAR_VERSION_PATCH 0

#if defined(_WIN32) || defined(__CYGWIN__)
#  if defined(NEMIVAR_BUILDING)
#    define NEMIVAR_API __declspec(dllexport)
#  elif defined(NEMIVAR_STATIC)
#    define NEMIVAR_API
#  else
#    define NEMIVAR_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define NEMIVAR_API __attribute__((visibility("default")))
#else
#  define NEMIVAR_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct nemivar_file nemivar_file;   /* an open file */
typedef struct nemivar_error nemivar_error; /* a failure */

enum nemivar_status {
  NEMIVAR_OK = 0,
  NEMIVAR_ERROR_ARGUMENT = 1,   /* a NULL pointer, an index past the count, a bad request */
  NEMIVAR_ERROR_NO_FILE = 2,    /* "no such file" */
  NEMIVAR_ERROR_NOT_A_FILE = 3, /* "not a file" / "is a folder" */
  NEMIVAR_ERROR_UNREADABLE = 4, /* "cannot be read" (no right to read) */
  NEMIVAR_ERROR_FORMAT = 5,     /* the file's format cannot be read: the reader's reason ("pe: ...") */
  NEMIVAR_ERROR_NO_ICONS = 6,   /* the file has no icons (or cursors) of the kind asked for */
  NEMIVAR_ERROR_IMAGE = 7,      /* this icon's group or image cannot be made: the reader's reason */
  NEMIVAR_ERROR_SAVE = 8,       /* the 16-colour save failed: number() is the failure's number (as the batch
                                   program's "エラー番号 N") */
  NEMIVAR_ERROR_MEMORY = 9      /* out of memory */
};

NEMIVAR_API int nemivar_error_status(const nemivar_error* error);
/* The failure's number, 0 where it has none. */
NEMIVAR_API int nemivar_error_number(const nemivar_error* error);
/* The same text the batch program prints after "FILE: " or "FILE: icon N: ". */
NEMIVAR_API const char* nemivar_error_description(const nemivar_error* error);
NEMIVAR_API void nemivar_error_free(nemivar_error* error); /* NULL is fine */

/* "1.0.0" (a static string). */
NEMIVAR_API const char* nemivar_version(void);

NEMIVAR_API int nemivar_open_path(const char* path, nemivar_file** file, nemivar_error** error);
/* The bytes are copied; the caller may free them at once. */
NEMIVAR_API int nemivar_open_memory(const void* data, size_t size, nemivar_file** file, nemivar_error** error);
NEMIVAR_API void nemivar_close(nemivar_file* file); /* NULL is fine */

typedef enum nemivar_kind { NEMIVAR_ICONS = 0, NEMIVAR_CURSORS = 1 } nemivar_kind;

/* The number of icons as the window counts them (NEMIVAR_ICONS), or of
 * cursor groups. 0 is not a failure. */
NEMIVAR_API int nemivar_count(nemivar_file* file, nemivar_kind kind, size_t* count, nemivar_error** error);

typedef struct nemivar_image_info {
  int width, height, bits; /* as --list / --json say them */
  int png;                 /* 1 when the image is stored as PNG */
} nemivar_image_info;

typedef struct nemivar_group_info {
  int has_id;       /* 1: the group resource has a numeric id */
  unsigned id;      /* when has_id */
  const char* name; /* when !has_id: the resource's name (UTF-8); "" otherwise */
  size_t image_count;
  const nemivar_image_info* images; /* image_count records, in the group's order (NULL when none) */
  size_t left_out_count; /* the group's images that cannot be read (missing, or past the end of the file): not in images */
} nemivar_group_info;

/* Group `index` (from 0) of the kind. Free with nemivar_group_info_free. */
NEMIVAR_API int nemivar_group_info_get(nemivar_file* file, nemivar_kind kind, size_t index,
                                       nemivar_group_info** info, nemivar_error** error);
NEMIVAR_API void nemivar_group_info_free(nemivar_group_info* info); /* NULL is fine */

typedef struct nemivar_bytes {
  const unsigned char* data;
  size_t size;
} nemivar_bytes;
NEMIVAR_API void nemivar_bytes_free(nemivar_bytes* bytes); /* NULL is fine */

/* Icon `index` (from 0) as the 766-byte 16-colour icon file, byte for byte
 * what the batch program writes. */
NEMIVAR_API int nemivar_ico16(nemivar_file* file, size_t index, nemivar_bytes** bytes, nemivar_error** error);
/* Group `index` as the file stores it: an icon file (.ico) or a cursor file
 * (.cur), as --format group / cur writes it. */
NEMIVAR_API int nemivar_group_file(nemivar_file* file, nemivar_kind kind, size_t index, nemivar_bytes** bytes,
                                   nemivar_error** error);

typedef enum nemivar_png_kind {
  NEMIVAR_PNG_LARGEST = 0,
  NEMIVAR_PNG_SIDE = 1,
  NEMIVAR_PNG_IMAGE = 2
} nemivar_png_kind;
typedef struct nemivar_png_request {
  nemivar_png_kind kind;
  int side;     /* NEMIVAR_PNG_SIDE: side x side, scaled as --size N scales */
  size_t image; /* NEMIVAR_PNG_IMAGE: stored image k (from 0) */
} nemivar_png_request;
/* A PNG of group `index` as --format png writes it; *image (may be NULL)
 * gets the stored image (from 0) it was made of. */
NEMIVAR_API int nemivar_png(nemivar_file* file, nemivar_kind kind, size_t index, const nemivar_png_request* request,
                            nemivar_bytes** bytes, size_t* image, nemivar_error** error);

/* A list of paths (UTF-8), as the library hands them out. */
typedef struct nemivar_paths {
  size_t count;
  const char* const* paths; /* count paths (NULL when none) */
} nemivar_paths;
NEMIVAR_API void nemivar_paths_free(nemivar_paths* paths); /* NULL is fine */

/* Icon group `index` (from 0) as the desktop's icon theme (hicolor) wants it,
 * the files nemivar-cli --format hicolor writes: DIR/<N>x<N>/apps/NAME.png
 * for each square size the group stores (its deepest image of that size) and
 * each launcher size it lacks (16 24 32 48 64 128 256), scaled down from the
 * next larger image or, above the largest, enlarged from the largest. `dir`
 * (for instance ~/.local/share/icons/hicolor) and its folders are made where
 * missing. `name` is what a desktop entry's Icon= key then names: no spaces,
 * control characters or / \ : * ? " < > |, no leading ".". Every file is made
 * before the first is written, and each is written through a temporary file
 * renamed into place (on Linux the library removes such a temporary file on
 * SIGINT, SIGTERM and SIGHUP, where those signals have their default
 * action). *paths (may be NULL) gets the paths written, smallest size first.
 * A write that fails is NEMIVAR_ERROR_SAVE, "PATH: WHY". */
NEMIVAR_API int nemivar_write_theme(nemivar_file* file, size_t index, const char* dir, const char* name,
                                    nemivar_paths** paths, nemivar_error** error);
/* Where a file's icons come from. A shortcut (.lnk) opened by path gives
 * one icon: group `group` of `target`. */
typedef struct nemivar_origin_info {
  int shortcut;        /* 1: the file is a shortcut; the fields below are set only then */
  const char* target;  /* the file the icon comes from (UTF-8, as this system names it) */
  const char* written; /* that file's path as the shortcut writes it (UTF-8) */
  int index;           /* the icon index the shortcut writes */
  size_t group;        /* the group of `target` (from 0) that index names */
} nemivar_origin_info;
/* Free with nemivar_origin_free. */
NEMIVAR_API int nemivar_origin(nemivar_file* file, nemivar_origin_info** origin, nemivar_error** error);
NEMIVAR_API void nemivar_origin_free(nemivar_origin_info* origin); /* NULL is fine */
/* What a program file says of itself in its version resource, as
 * nemivar-cli --info says it. Texts are UTF-8. */
typedef struct nemivar_version_string {
  const char* key;
  const char* value;
} nemivar_version_string;
typedef struct nemivar_version_table {
  const char* language; /* the table's key in lower case: "040904b0" */
  size_t string_count;
  const nemivar_version_string* strings; /* in stored order (NULL when none) */
} nemivar_version_table;
typedef struct nemivar_version_info {
  int has_resource; /* 1: the file has a version resource; else only name is set */
  int has_fixed;    /* 1: the resource holds the fixed versions */
  unsigned file_version[4];    /* major, minor, build, revision */
  unsigned product_version[4];
  const char* name;     /* FileDescription, else ProductName, else the file name without its extension */
  const char* language; /* the chosen table's key ("041104b0"), NULL when there is none */
  size_t table_count;
  const nemivar_version_table* tables; /* every table, in stored order (NULL when none) */
} nemivar_version_info;

/* Free with nemivar_version_info_free. A damaged version resource is
 * NEMIVAR_ERROR_FORMAT with the reader's reason ("version: ..."). */
NEMIVAR_API int nemivar_version_info_get(nemivar_file* file, nemivar_version_info** info, nemivar_error** error);
NEMIVAR_API void nemivar_version_info_free(nemivar_version_info* info); /* NULL is fine */

#ifdef __cplusplus
}
#endif

#endif /* NEMIVAR_NEMIVAR_H */
