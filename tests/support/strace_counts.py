# SPDX-FileCopyrightText: 2026 The Nemivar developers
#
# SPDX-License-Identifier: MIT

"""System calls as `strace -f -c -o FILE` counts them, and what a run cost
beyond a run that only starts and stops (its `start`)."""


def counts(path):
    """The calls of one strace summary, by name."""
    calls = {}
    for line in open(path):
        fields = line.split()
        if len(fields) >= 5 and fields[0][0].isdigit() and fields[-1] != "total":
            calls[fields[-1]] = int(fields[3])
    return calls


def beyond_start(run, start, names):
    """The calls of these names that `run` made beyond `start`."""
    return sum(run.get(name, 0) - start.get(name, 0) for name in names)


OPENS = ("open", "openat", "openat2")
STATS = ("stat", "lstat", "fstat", "newfstatat", "statx")
READS = ("read", "pread64", "readv", "preadv", "preadv2")
