#!/usr/bin/env python3
"""The module's string table and manifest, byte for byte, as text.

  resources.py dump FILE                 prints them, from a compiled .res or a PE (DLL)
  resources.py compare FILE REFERENCE    fails, with the difference, unless FILE's are REFERENCE's

One line per resource, sorted by type, name and language: its type, name,
language and its bytes in hex, and for a string block its texts.
"""
import difflib
import struct
import sys

KINDS = {6: "RT_STRING", 24: "RT_MANIFEST"}


def from_res(data):
    """The resources of a .res file: (type, name, language, bytes)."""
    found = []
    offset = 0
    while offset + 8 <= len(data):
        size, header_size = struct.unpack_from("<II", data, offset)
        fields = offset + 8
        ids = []
        for _ in range(2):
            if struct.unpack_from("<H", data, fields)[0] == 0xFFFF:
                ids.append(struct.unpack_from("<H", data, fields + 2)[0])
                fields += 4
            else:
                end = fields
                while struct.unpack_from("<H", data, end)[0] != 0:
                    end += 2
                ids.append(data[fields:end].decode("utf-16-le"))
                fields = end + 2
        fields = (fields + 3) & ~3
        language = struct.unpack_from("<H", data, fields + 6)[0]
        start = offset + header_size
        if size or ids != [0, 0]:
            found.append((ids[0], ids[1], language, data[start:start + size]))
        offset = (start + size + 3) & ~3
    return found


def from_pe(path):
    import pefile

    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    found = []
    for kind in getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None).entries:
        for name in kind.directory.entries:
            for language in name.directory.entries:
                entry = language.data.struct
                data = pe.get_data(entry.OffsetToData, entry.Size)
                found.append((kind.id if kind.id is not None else str(kind.name),
                              name.id if name.id is not None else str(name.name), language.id, data))
    return found


def texts_of_block(block, data):
    texts = []
    offset = 0
    for index in range(16):
        length = struct.unpack_from("<H", data, offset)[0]
        text = data[offset + 2:offset + 2 + 2 * length].decode("utf-16-le")
        if length:
            texts.append(f"  {(block - 1) * 16 + index}: {text}")
        offset += 2 + 2 * length
    return texts


def dump(path):
    with open(path, "rb") as file:
        data = file.read()
    resources = from_pe(path) if data[:2] == b"MZ" else from_res(data)
    lines = []
    for kind, name, language, data in sorted(r for r in resources if r[0] in KINDS):
        lines.append(f"{KINDS[kind]} {name} 0x{language:04X} {len(data)} bytes")
        lines += [f"  {data[i:i + 32].hex()}" for i in range(0, len(data), 32)]
        if kind == 6:
            lines += texts_of_block(name, data)
    return lines


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "dump":
        print("\n".join(dump(sys.argv[2])))
        return 0
    if len(sys.argv) == 4 and sys.argv[1] == "compare":
        with open(sys.argv[3], encoding="utf-8") as file:
            reference = file.read().splitlines()
        found = dump(sys.argv[2])
        if found == reference:
            print(f"{sys.argv[2]}: the string table and manifest are the reference's, byte for byte")
            return 0
        sys.stdout.writelines(line + "\n" for line in difflib.unified_diff(reference, found, sys.argv[3], sys.argv[2],
                                                                             lineterm=""))
        return 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
