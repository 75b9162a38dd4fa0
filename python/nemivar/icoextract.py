# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

"""icoextract's interface over Nemivar.

The launchers read icons through the icoextract package (IconExtractor over
pefile). This module has its public interface, so that switching is one
changed import::

    from icoextract import IconExtractor                  # before
    from nemivar.icoextract import IconExtractor          # after

    extractor = IconExtractor("game.exe")                 # or data=b"..."
    extractor.list_group_icons()
    extractor.get_icon()                                  # io.BytesIO of an .ico
    extractor.export_icon("game.ico", num=0)

IconExtractorError, NoIconsAvailableError and InvalidIconDefinitionError
have icoextract's hierarchy. On well-formed PE files (all of Wine's) the
groups, their order and get_icon's bytes are icoextract's. Where the two
disagree, this module says what the file says, as the Nemivar window and
nemivar-cli --format group read it:

- list_group_icons() gives (resource, None) pairs: resource is the group's
  number (int) or its name (str), None where the group's directory cannot
  be read (its get_icon() raises InvalidIconDefinitionError; the other
  groups are still read). icoextract gives the raw directory fields:
  for a named group a number with the top bit set, and the offset of the
  entry's data in the resource section, which has no use outside pefile.
- get_icon(resource_id=...) takes a number or a name (a name compared
  without case, as Windows finds resources).
- The groups are the icons as the Nemivar window counts them: of a PE file
  its group icon resources, and also the groups of 16-bit (NE) programs and
  the icon of an icon file (.ico), which icoextract cannot read (pefile
  raises PEFormatError on them).
- get_icon's bytes are the group as the file stores it
  (nemivar-cli --format group): a group whose directory or images cannot be
  read raises InvalidIconDefinitionError with the reader's reason, where
  icoextract raises what pefile meets (AttributeError, KeyError) or writes
  the bytes that happen to be there.
- A file that is neither a program nor an icon file raises
  IconExtractorError (icoextract: pefile.PEFormatError); a missing file
  FileNotFoundError, a folder IsADirectoryError, a file without the right to
  read it PermissionError, as icoextract's open() does. A damaged group
  raises InvalidIconDefinitionError with the reader's reason.
- num past the groups raises IconNotFoundError, an IconExtractorError that
  is also an IndexError (icoextract: IndexError); a resource_id that no
  group has raises it too.
- The file's bytes are read once when the extractor is made; nothing of
  icoextract's pefile object (_pe, groupiconres, rticonres) exists.

Every failure keeps Nemivar's own (nemivar.Error, with .number and
.description) as its __cause__.
"""

import errno
import io
import os

from . import Error as _Error
from . import NoIconsError as _NoIconsError
from . import Status as _Status
from . import open as _open

__all__ = [
    "IconExtractor",
    "IconExtractorError",
    "IconNotFoundError",
    "InvalidIconDefinitionError",
    "NoIconsAvailableError",
]


class IconExtractorError(Exception):
    """A failure to read icons from a file."""


class NoIconsAvailableError(IconExtractorError):
    """The file has no icons (no resources, or no group icon resources)."""


class InvalidIconDefinitionError(IconExtractorError):
    """A group icon (or one of its images) cannot be read."""


class IconNotFoundError(IconExtractorError, IndexError):
    """No group at that index or with that resource id."""


def _translated(error, filename):
    """icoextract's exception (or the OSError of its open()) for a Nemivar failure."""
    status = error.status
    if status == _Status.NO_ICONS:
        return NoIconsAvailableError(error.description)
    if status == _Status.IMAGE:
        return InvalidIconDefinitionError(error.description)
    if status == _Status.NO_FILE:
        return FileNotFoundError(errno.ENOENT, error.description, filename)
    if status == _Status.UNREADABLE:
        return PermissionError(errno.EACCES, error.description, filename)
    if status == _Status.NOT_A_FILE and filename is not None and os.path.isdir(filename):
        return IsADirectoryError(errno.EISDIR, error.description, filename)
    if status == _Status.MEMORY:
        return MemoryError(error.description)
    return IconExtractorError(error.description)


class IconExtractor:
    """The icon groups of a program or library file (or of an icon file)."""

    def __init__(self, filename=None, data=None):
        """Loads a file by filename or from data (raw bytes).

        As with icoextract, filename takes precedence when both are given.
        Raises NoIconsAvailableError when the file has no icons.
        """
        if filename is None and data is None:
            raise TypeError("IconExtractor needs a filename or data")
        try:
            if filename is not None:
                self._file = _open(filename)
            else:
                self._file = _open(data=data)
            self._groups = list(self._file)
            if not self._groups:
                self._file[0]  # raises the library's reason
        except _Error as error:
            raise _translated(error, filename) from error
        if not self._groups:
            raise NoIconsAvailableError("File has no group icon resources")

    def list_group_icons(self):
        """Returns every group icon as a (resource, None) tuple, in the file's order.

        resource is the group's number (int) or name (str), None where its
        directory cannot be read; icoextract's second field, the entry's offset in the resource section, is None.
        """
        return [(group.resource, None) for group in self._groups]

    def _group(self, num, resource_id):
        if resource_id is not None:
            for group in self._groups:
                if group.resource == resource_id or (
                    isinstance(resource_id, str)
                    and isinstance(group.resource, str)
                    and group.resource.upper() == resource_id.upper()
                ):
                    return group
            raise IconNotFoundError(f"no group icon with resource id {resource_id!r}")
        if not isinstance(num, int):
            raise TypeError(f"num must be an int, not {type(num).__name__}")
        if not -len(self._groups) <= num < len(self._groups):
            raise IconNotFoundError(f"group icon {num} of {len(self._groups)}: index out of range")
        return self._groups[num]

    def _ico_bytes(self, num, resource_id):
        group = self._group(num, resource_id)
        try:
            return group.group_ico()
        except _Error as error:
            raise _translated(error, None) from error

    def get_icon(self, num=0, resource_id=None):
        """Returns the group icon as an icon file (.ico) in an io.BytesIO.

        num is the group's index (from 0) in list_group_icons(); resource_id,
        when given, picks the group by its number or name instead.
        """
        return io.BytesIO(self._ico_bytes(num, resource_id))

    def export_icon(self, filename, num=0, resource_id=None):
        """Writes the group icon (as get_icon() gives it) to filename."""
        data = self._ico_bytes(num, resource_id)
        with open(filename, "wb") as f:
            f.write(data)
