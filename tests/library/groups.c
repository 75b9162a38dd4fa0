// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

/* Writes what the batch program writes of each FILE, through libnemivar
 * alone, under the names of the batch program's --name-rule full:
 *   NAME-N.ico        icon N as the 16-colour icon file (the default format)
 *   NAME-N.group.ico  icon group N as stored (--format group)
 *   NAME-N.cur        cursor group N as a cursor file (--cursors)
 * where NAME is the file's name and N counts from 1. A result that fails is
 * not written: its failure is said on standard error ("FILE: icon N: WHAT").
 *
 * groups OUTDIR FILE...; exit status 0, or 1 when anything failed. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <nemivar/nemivar.h>

static int failed = 0;

static void say(const char* file, size_t n, nemivar_error* error) {
  if (n == 0) {
    fprintf(stderr, "%s: %s\n", file, nemivar_error_description(error));
  } else {
    fprintf(stderr, "%s: icon %zu: %s\n", file, n, nemivar_error_description(error));
  }
  nemivar_error_free(error);
  failed = 1;
}

static void put(const char* folder, const char* name, size_t n, const char* suffix, const nemivar_bytes* bytes) {
  char path[4096];
  snprintf(path, sizeof path, "%s/%s-%zu%s", folder, name, n, suffix);
  FILE* out = fopen(path, "wb");
  if (out == NULL || fwrite(bytes->data, 1, bytes->size, out) != bytes->size || fclose(out) != 0) {
    fprintf(stderr, "%s: cannot be written\n", path);
    exit(2);
  }
}

static void take(const char* folder, const char* file) {
  const char* name = file;
  for (const char* c = file; *c != '\0'; ++c)
    if (*c == '/' || *c == '\\') name = c + 1;
  nemivar_error* error = NULL;
  nemivar_file* opened = NULL;
  if (nemivar_open_path(file, &opened, &error) != NEMIVAR_OK) {
    say(file, 0, error);
    return;
  }
  size_t icons = 0, cursors = 0;
  if (nemivar_count(opened, NEMIVAR_ICONS, &icons, &error) != NEMIVAR_OK) say(file, 0, error);
  if (nemivar_count(opened, NEMIVAR_CURSORS, &cursors, &error) != NEMIVAR_OK) say(file, 0, error);
  for (size_t k = 0; k < icons; ++k) {
    nemivar_bytes* bytes = NULL;
    if (nemivar_ico16(opened, k, &bytes, &error) == NEMIVAR_OK) {
      if (bytes->size != 766) {
        fprintf(stderr, "%s: icon %zu: %zu bytes, not 766\n", file, k + 1, bytes->size);
        failed = 1;
      }
      put(folder, name, k + 1, ".ico", bytes);
    } else {
      say(file, k + 1, error);
    }
    nemivar_bytes_free(bytes);
    if (nemivar_group_file(opened, NEMIVAR_ICONS, k, &bytes, &error) == NEMIVAR_OK) {
      put(folder, name, k + 1, ".group.ico", bytes);
    } else {
      say(file, k + 1, error);
    }
    nemivar_bytes_free(bytes);
  }
  for (size_t k = 0; k < cursors; ++k) {
    nemivar_bytes* bytes = NULL;
    if (nemivar_group_file(opened, NEMIVAR_CURSORS, k, &bytes, &error) == NEMIVAR_OK) {
      put(folder, name, k + 1, ".cur", bytes);
    } else {
      say(file, k + 1, error);
    }
    nemivar_bytes_free(bytes);
  }
  nemivar_close(opened);
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: groups OUTDIR FILE...\n");
    return 2;
  }
  if (strcmp(nemivar_version(), "1.0.0") != 0) {
    fprintf(stderr, "version %s, not 1.0.0\n", nemivar_version());
    return 2;
  }
  for (int i = 2; i < argc; ++i) take(argv[1], argv[i]);
  return failed;
}
