// SPDX-FileCopyrightText: 2026 The Nemivar developers
//
// SPDX-License-Identifier: MIT

#include <stdio.h>
#include <string.h>

#include <nemivar/nemivar.h>

int main(void) {
  nemivar_file* file = NULL;
  nemivar_error* error = NULL;
  /* A failure handed out and freed by the library. */
  if (nemivar_open_path("/nonexistent/file.dll", &file, &error) != NEMIVAR_ERROR_NO_FILE || file != NULL ||
      strcmp(nemivar_error_description(error), "no such file") != 0)
    return 1;
  nemivar_error_free(error);
  printf("nemivar %s\n", nemivar_version());
  return 0;
}
