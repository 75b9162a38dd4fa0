// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

/* Writes the 16-colour icon file of every icon of FILE as DIR/<n>.ico (n from
   1) through libnemivar, and prints the count; a failure prints its status
   and description and ends with status 1. */
#include <nemivar/nemivar.h>

#include <stdio.h>
#include <string.h>

static int failed(const char* what, int status, nemivar_error* error) {
  printf("%s: status %d: %s\n", what, status, error ? nemivar_error_description(error) : "(no error)");
  nemivar_error_free(error);
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: icons FILE DIR\n");
    return 2;
  }
  if (strcmp(nemivar_version(), "1.0.0") != 0) {
    printf("version %s\n", nemivar_version());
    return 1;
  }
  nemivar_file* file = NULL;
  nemivar_error* error = NULL;
  int status = nemivar_open_path(argv[1], &file, &error);
  if (status != NEMIVAR_OK) return failed("open", status, error);
  size_t count = 0;
  status = nemivar_count(file, NEMIVAR_ICONS, &count, &error);
  if (status != NEMIVAR_OK) {
    nemivar_close(file);
    return failed("count", status, error);
  }
  for (size_t i = 0; i < count; ++i) {
    nemivar_bytes* bytes = NULL;
    status = nemivar_ico16(file, i, &bytes, &error);
    if (status != NEMIVAR_OK) {
      nemivar_close(file);
      return failed("ico16", status, error);
    }
    char path[4096];
    snprintf(path, sizeof path, "%s/%zu.ico", argv[2], i + 1);
    FILE* out = fopen(path, "wb");
    if (!out || fwrite(bytes->data, 1, bytes->size, out) != bytes->size || fclose(out) != 0) {
      perror(path);
      return 1;
    }
    nemivar_bytes_free(bytes);
  }
  nemivar_close(file);
  printf("%zu\n", count);
  return 0;
}
