# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

"""Icons and cursors out of Windows programs, libraries and icon files.

A Python interface to libnemivar, the engine of the Nemivar window and of
nemivar-cli: the same icons, in the same order, the same bytes.

    import nemivar
    with nemivar.open("game.exe") as f:       # or nemivar.open(data=b"...")
        len(f)                                # the icons, as the window counts them
        icon = f[0]                           # list(f): all of them, in its order
        icon.resource                         # 'MAINICON' or 101
        icon.images                           # [(256, 256, 32, True), ...]
        icon.group_ico()                      # the group as an .ico file (bytes)
        icon.png(size=256)                    # a 256 x 256 PNG (bytes)
        icon.ico16()                          # the 16-colour icon file (bytes)
        f.cursors                             # the cursor groups, as Icon objects
        f.version_info["name"]                # 'Notepad': what nemivar-cli --info says

Failures raise nemivar.Error (.number, .description, .status); a file
without icons of the kind asked for raises its subclass nemivar.NoIconsError.
The interpreter's lock is released while a file is read or an image made, so
threads on different files run at once. nemivar.icoextract is the interface
of the icoextract package over the same engine.
"""

from ._errors import Error, NoIconsError, Status
from ._nemivar import File, Icon, __version__, open

__all__ = ["Error", "File", "Icon", "NoIconsError", "Status", "open", "__version__"]
