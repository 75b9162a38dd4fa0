# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

"""The failures of the nemivar package (imported by its compiled part)."""

import enum


class Status(enum.IntEnum):
    """The kind of a failure: the library's status codes (nemivar.h)."""

    ARGUMENT = 1     #: a bad request (an index past the count, a size out of range)
    NO_FILE = 2      #: no such file
    NOT_A_FILE = 3   #: not a file, or a folder
    UNREADABLE = 4   #: no right to read the file
    FORMAT = 5       #: the file's format cannot be read (the reader says why)
    NO_ICONS = 6     #: the file has no icons (or cursors) of the kind asked for
    IMAGE = 7        #: this group or image cannot be made (the reader says why)
    SAVE = 8         #: the 16-colour save failed (number is its failure number)
    MEMORY = 9       #: out of memory


class Error(Exception):
    """A failure of the library.

    description  the text the batch program prints for it (str(error) too)
    number       the failure's number, as the batch program's "エラー番号 N"
                 says it; 0 where it has none
    status       its kind, a nemivar.Status
    """

    def __init__(self, description: str, number: int = 0, status: int = 0):
        super().__init__(description)
        self.description = description
        self.number = number
        self.status = status

    def __str__(self) -> str:
        return self.description

    def __reduce__(self):
        return (type(self), (self.description, self.number, self.status))


class NoIconsError(Error):
    """The file has no icons (or cursors) of the kind asked for."""
