#!/usr/bin/python3
"""Fails unless a signed Windows binary is its unsigned build with nothing
changed but what signing changes: the same bytes, then at most seven bytes
of zeros that bring the certificate table to a multiple of eight, then that
table to the end of the file. In the headers, only the image's checksum and
the entry that locates the table may differ; the unsigned file has no
table, and the signed file's checksum is the one its bytes give.

What Wine (and Windows) map of such a file is the unsigned image but for
those two header fields, so a test that the unsigned build passed holds
for the signed one. Only the signature itself is new, and osslsigncode
verifies it.

  check-signed-copy.py UNSIGNED SIGNED

Exit status: 0 when SIGNED is UNSIGNED signed, 1 when it is not, 2 for bad
arguments or a file that is not a PE image.
"""
import argparse
import sys

import pefile

CERTIFICATE_TABLE = pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]
CHECKSUM_OFFSET = 64  # in the optional header, for PE32 and PE32+ alike
ALIGNMENT = 8


def read(path):
    try:
        with open(path, "rb") as file:
            data = file.read()
        return data, pefile.PE(data=data, fast_load=True)
    except (OSError, pefile.PEFormatError) as error:
        print(f"signed copy: {path}: {error}", file=sys.stderr)
        raise SystemExit(2) from None


def problems(unsigned_path, signed_path):
    """What makes SIGNED more than UNSIGNED signed: empty when it is only that."""
    unsigned, unsigned_image = read(unsigned_path)
    signed, signed_image = read(signed_path)
    unsigned_table = unsigned_image.OPTIONAL_HEADER.DATA_DIRECTORY[CERTIFICATE_TABLE]
    signed_table = signed_image.OPTIONAL_HEADER.DATA_DIRECTORY[CERTIFICATE_TABLE]
    if unsigned_table.VirtualAddress or unsigned_table.Size:
        return [f"the unsigned file {unsigned_path} already has a certificate table"]
    start, size = signed_table.VirtualAddress, signed_table.Size
    if not size:
        return ["it has no certificate table"]
    found = []
    if start % ALIGNMENT or not len(unsigned) <= start < len(unsigned) + ALIGNMENT:
        found.append(f"the certificate table starts at {start}, not at the first multiple of {ALIGNMENT} "
                     f"from the unsigned file's end ({len(unsigned)})")
    if start + size != len(signed):
        found.append(f"the certificate table ends at {start + size}, the file at {len(signed)}")
    if any(signed[len(unsigned):start]):
        found.append("bytes other than zeros between the unsigned file's end and the certificate table")
    # The fields signing writes: the checksum and the table's entry.
    checksum = unsigned_image.OPTIONAL_HEADER.get_file_offset() + CHECKSUM_OFFSET
    entry = unsigned_table.get_file_offset()
    allowed = set(range(checksum, checksum + 4)) | set(range(entry, entry + 8))
    changed = [offset for offset in range(min(len(unsigned), len(signed)))
               if unsigned[offset] != signed[offset] and offset not in allowed]
    if changed:
        found.append(f"{len(changed)} bytes of the unsigned file changed, the first at offset {changed[0]}")
    if signed_image.OPTIONAL_HEADER.CheckSum != signed_image.generate_checksum():
        found.append(f"the checksum in the header is {signed_image.OPTIONAL_HEADER.CheckSum:#x}, "
                     f"the file's is {signed_image.generate_checksum():#x}")
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("unsigned")
    parser.add_argument("signed")
    args = parser.parse_args()
    found = problems(args.unsigned, args.signed)
    for problem in found:
        print(f"signed copy: {args.signed}: {problem}", file=sys.stderr)
    if found:
        return 1
    print(f"signed copy: {args.signed} is {args.unsigned} with its certificate table and nothing else")
    return 0


if __name__ == "__main__":
    sys.exit(main())
