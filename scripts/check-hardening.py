#!/usr/bin/python3
"""Checks shipped Windows binaries against the hardening rules that a
security review applies, and names each rule that a file breaks.

  check-hardening.py [--signed] [--forbid TEXT]... [--guard-table NAME...]
                     [--rules NAME,...] (--module DLL | --program EXE)...

--module: every rule, the control-flow guard's included. --program: every
rule but the control-flow guard's, which GCC cannot give a program. Each
file's symbols are read from FILE.debug beside it, or from the file itself
if it has none. --signed: the files must also carry an Authenticode
signature with SHA-256 digests, made while its certificate was valid (at the
time of its time stamp, or else at the signing time it gives; osslsigncode
reads both). --forbid: text (a build path, a user's name)
that no file may contain. --guard-table: the exact names of the functions
that the control-flow guard's table of the last --module must list; without
it, the table must list the functions whose address the image holds.
--rules: only the rules named.

Exit status: 0 when every file keeps every rule, 1 when one breaks a rule,
2 for bad arguments or a file that cannot be read.
"""
import argparse
import calendar
import re
import subprocess
import sys
import time

import pefile

OBJDUMP = "i686-w64-mingw32-objdump"
NM = "i686-w64-mingw32-nm"

DLL_DYNAMIC_BASE = 0x0040
DLL_NX_COMPAT = 0x0100
DLL_NO_SEH = 0x0400
DLL_GUARD_CF = 0x4000
GUARD_CF_INSTRUMENTED = 0x100
GUARD_TABLE_STRIDE_SHIFT = 28
SCN_EXECUTE = 0x20000000
SCN_WRITE = 0x80000000
SCN_SHARED = 0x10000000
FILE_RELOCS_STRIPPED = 0x0001
RT_VERSION = 16
RT_MANIFEST = 24

# DER encodings of the digest algorithms' object identifiers.
OID_SHA256 = bytes.fromhex("0609608648016503040201")
WEAK_DIGESTS = {"SHA-1": bytes.fromhex("06052b0e03021a"), "MD5": bytes.fromhex("06082a864886f70d0205")}


class Binary:
    """A PE file, its symbols and, on demand, its disassembly."""

    def __init__(self, path, kind):
        self.path = path
        self.kind = kind
        self.data = open(path, "rb").read()
        self.pe = pefile.PE(data=self.data)
        self.base = self.pe.OPTIONAL_HEADER.ImageBase
        self.symbols_path = path + ".debug"
        try:
            open(self.symbols_path, "rb").close()
        except OSError:
            self.symbols_path = path
        self._symbols = None
        self._instructions = None

    def section_of(self, rva):
        for section in self.pe.sections:
            if section.VirtualAddress <= rva < section.VirtualAddress + max(section.Misc_VirtualSize, 1):
                return section
        return None

    def name_of(self, section):
        return section.Name.rstrip(b"\0").decode(errors="replace")

    def symbols(self):
        """{name: virtual address} and {virtual address: name} of the functions in .text."""
        if self._symbols is None:
            out = subprocess.run([NM, "--defined-only", self.symbols_path], capture_output=True, text=True).stdout
            by_name, by_address = {}, {}
            for line in out.splitlines():
                parts = line.split()
                if len(parts) != 3:
                    continue
                address, kind, name = int(parts[0], 16), parts[1], parts[2]
                by_name.setdefault(name, address)
                if kind in "Tt":
                    by_address.setdefault(address, name)
            self._symbols = (by_name, by_address)
        return self._symbols

    def instructions(self):
        """(address, mnemonic, operands) of every instruction in the executable sections."""
        if self._instructions is None:
            out = subprocess.run([OBJDUMP, "-d", "--no-show-raw-insn", self.path], capture_output=True,
                                 text=True).stdout
            pattern = re.compile(r"^\s*([0-9a-f]+):\s+(\S+)\s*(.*)$")
            self._instructions = []
            for line in out.splitlines():
                match = pattern.match(line)
                if match:
                    self._instructions.append((int(match[1], 16), match[2], match[3].strip()))
        return self._instructions

    def dword_at(self, va):
        return self.pe.get_dword_at_rva(va - self.base)

    def load_config(self):
        return getattr(self.pe, "DIRECTORY_ENTRY_LOAD_CONFIG", None)

    def directory(self, name):
        return self.pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY[name]]

    def resources(self, type_id):
        root = getattr(self.pe, "DIRECTORY_ENTRY_RESOURCE", None)
        found = []
        for entry in root.entries if root else []:
            if entry.id != type_id:
                continue
            for name in entry.directory.entries:
                for language in name.directory.entries:
                    data = language.data.struct
                    found.append(self.pe.get_data(data.OffsetToData, data.Size))
        return found


def characteristics(binary):
    return binary.pe.OPTIONAL_HEADER.DllCharacteristics


def check_aslr(binary, _):
    problems = []
    if not characteristics(binary) & DLL_DYNAMIC_BASE:
        problems.append("DYNAMIC_BASE is clear")
    if binary.pe.FILE_HEADER.Characteristics & FILE_RELOCS_STRIPPED:
        problems.append("its relocations are stripped")
    if binary.directory("IMAGE_DIRECTORY_ENTRY_BASERELOC").Size == 0:
        problems.append("it has no relocations to move it by")
    return problems


def check_nx(binary, _):
    return [] if characteristics(binary) & DLL_NX_COMPAT else ["NX_COMPAT is clear"]


def check_sections(binary, _):
    problems = []
    for section in binary.pe.sections:
        flags = section.Characteristics
        if flags & SCN_WRITE and flags & SCN_EXECUTE:
            problems.append(f"section {binary.name_of(section)} is writable and executable")
        if flags & SCN_WRITE and flags & SCN_SHARED:
            problems.append(f"section {binary.name_of(section)} is writable and shared between processes")
    for directory in ("IMAGE_DIRECTORY_ENTRY_IMPORT", "IMAGE_DIRECTORY_ENTRY_IAT"):
        entry = binary.directory(directory)
        section = binary.section_of(entry.VirtualAddress) if entry.Size else None
        if section is not None and section.Characteristics & SCN_EXECUTE:
            problems.append(f"the imports ({directory[26:].lower()}) lie in executable section {binary.name_of(section)}")
    return problems


def calls_to(binary, address):
    target = f"{address:x}"
    return [a for a, mnemonic, operands in binary.instructions() if mnemonic == "call" and operands == f"0x{target}"]


def check_stack_cookies(binary, _):
    by_name, _ = binary.symbols()
    fail = by_name.get("___stack_chk_fail")
    guard = by_name.get("___stack_chk_guard")
    if fail is None or guard is None:
        return ["no stack guard (__stack_chk_guard, __stack_chk_fail): compiled without stack protection"]
    if not calls_to(binary, fail):
        return ["__stack_chk_fail is never called: no function checks a cookie"]
    if binary.kind == "module":
        config = binary.load_config()
        cookie = config.struct.SecurityCookie if config else 0
        if cookie != guard:
            return [f"the load configuration's security cookie (0x{cookie:x}) is not the stack guard "
                    f"(0x{guard:x}): no loader randomises it"]
    return []


def check_no_seh(binary, _):
    if characteristics(binary) & DLL_NO_SEH:
        return []
    config = binary.load_config()
    if config and getattr(config.struct, "SEHandlerCount", 0):
        return []
    return ["NO_SEH is clear and there is no table of safe exception handlers"]


def check_guard(binary, _):
    problems = []
    if not characteristics(binary) & DLL_GUARD_CF:
        problems.append("GUARD_CF is clear")
    config = binary.load_config()
    if config is None:
        return problems + ["no load configuration"]
    lc = config.struct
    if lc.Size < 0x5C or not hasattr(lc, "GuardFlags"):
        return problems + [f"the load configuration ({lc.Size} bytes) has no control-flow guard fields"]
    if not lc.GuardFlags & GUARD_CF_INSTRUMENTED:
        problems.append("the load configuration's guard flags do not say the code is instrumented")
    if lc.GuardCFFunctionCount == 0:
        problems.append("the guard's table of functions is empty")
    pointer = binary.section_of(lc.GuardCFCheckFunctionPointer - binary.base) if lc.GuardCFCheckFunctionPointer else None
    if pointer is None:
        problems.append("no pointer to the guard's check function")
    elif pointer.Characteristics & SCN_WRITE:
        problems.append(f"the pointer to the guard's check function is writable (in {binary.name_of(pointer)})")
    return problems


def guard_table(binary):
    lc = binary.load_config().struct
    stride = 4 + (lc.GuardFlags >> GUARD_TABLE_STRIDE_SHIFT)
    start = lc.GuardCFFunctionTable - binary.base
    return {binary.base + binary.pe.get_dword_at_rva(start + i * stride) for i in range(lc.GuardCFFunctionCount)}


def address_taken(binary):
    """The functions whose address the image holds: relocated pointers to a function's start, the
    exports and the entry point, which the loader calls through its address."""
    _, functions = binary.symbols()
    taken = set()
    for block in getattr(binary.pe, "DIRECTORY_ENTRY_BASERELOC", []):
        for entry in block.entries:
            if entry.type != pefile.RELOCATION_TYPE["IMAGE_REL_BASED_HIGHLOW"]:
                continue
            target = binary.pe.get_dword_at_rva(entry.rva)
            if target in functions:
                taken.add(target)
    exports = getattr(binary.pe, "DIRECTORY_ENTRY_EXPORT", None)
    for export in exports.symbols if exports else []:
        if export.address:
            taken.add(binary.base + export.address)
    taken.add(binary.base + binary.pe.OPTIONAL_HEADER.AddressOfEntryPoint)
    return taken


def check_guard_table(binary, options):
    if binary.load_config() is None or not hasattr(binary.load_config().struct, "GuardFlags"):
        return ["no table of the guard's functions"]
    by_name, functions = binary.symbols()
    table = guard_table(binary)
    if options.guard_table is not None and binary.path == options.modules[-1]:
        missing = [n for n in options.guard_table if n not in by_name]
        if missing:
            return [f"no function named {', '.join(missing)}"]
        expected = {by_name[n] for n in options.guard_table}
    else:
        expected = address_taken(binary)

    def named(addresses):
        return ", ".join(sorted(functions.get(a, f"0x{a:x}") for a in addresses))

    problems = []
    if table - expected:
        problems.append(f"the guard's table lists functions whose address is never taken: {named(table - expected)}")
    if expected - table:
        problems.append(f"the guard's table misses address-taken functions: {named(expected - table)}")
    return problems


REGISTER = re.compile(r"^%(e[a-d]x|e[sd]i|ebp)$")
CALLER_SAVED = {"eax", "ecx", "edx"}
ABSOLUTE = re.compile(r"^0x([0-9a-f]+)$")


def destination_register(mnemonic, operands):
    """The register an instruction writes, if it names one as its destination."""
    if mnemonic.startswith(("cmp", "test", "push", "j", "call", "ret")):
        return None
    last = operands.rpartition(",")[2]
    match = REGISTER.match(last)
    return match[1] if match else None


class Flow:
    """Instructions of the image with the direct jumps into each: enough to ask
    what a register holds on every path into an instruction."""

    def __init__(self, binary):
        self.binary = binary
        self.code = binary.instructions()
        self.index = {address: i for i, (address, _, _) in enumerate(self.code)}
        self.jumps_into = {}
        for i, (_, mnemonic, operands) in enumerate(self.code):
            target = ABSOLUTE.match(operands)
            if mnemonic.startswith("j") and target and int(target[1], 16) in self.index:
                self.jumps_into.setdefault(self.index[int(target[1], 16)], []).append(i)
        _, self.functions = binary.symbols()

    def predecessors(self, i):
        preceding = list(self.jumps_into.get(i, []))
        if i > 0 and self.code[i][0] not in self.functions:
            _, mnemonic, operands = self.code[i - 1]
            if mnemonic not in ("ret", "jmp", "int3") and not (mnemonic == "call" and operands == ""):
                preceding.append(i - 1)
        return preceding

    def holds(self, i, register, wanted, seen=None):
        """Whether `register` holds a value that `wanted` accepts on every path into instruction i.
        `wanted(address)` is asked of each absolute address the register is loaded from."""
        seen = set() if seen is None else seen
        if (i, register) in seen:
            return True
        seen.add((i, register))
        preceding = self.predecessors(i)
        if not preceding:
            return False
        for j in preceding:
            _, mnemonic, operands = self.code[j]
            if mnemonic == "call" and register in CALLER_SAVED:
                return False
            if destination_register(mnemonic, operands) != register:
                if not self.holds(j, register, wanted, seen):
                    return False
                continue
            source = operands.rpartition(",")[0]
            loaded = ABSOLUTE.match(source)
            copied = REGISTER.match(source)
            if mnemonic == "mov" and loaded:
                if not wanted(int(loaded[1], 16)):
                    return False
            elif mnemonic == "mov" and copied:
                if not self.holds(j, copied[1], wanted, seen):
                    return False
            else:
                return False
        return True


def check_guarded_calls(binary, _):
    """Every indirect call or jump, other than to another DLL's function, is made
    through a register that the guard's check function has just approved: the
    check takes its target in ecx, and leaves ecx as it was."""
    config = binary.load_config()
    if config is None or not getattr(config.struct, "GuardCFCheckFunctionPointer", 0):
        return ["no guard check function to call"]
    check_pointer = config.struct.GuardCFCheckFunctionPointer
    iat = binary.directory("IMAGE_DIRECTORY_ENTRY_IAT")
    iat_range = range(binary.base + iat.VirtualAddress, binary.base + iat.VirtualAddress + iat.Size)

    def in_image(address):
        return binary.section_of(address - binary.base) is not None

    def holds_check_pointer(address):
        # The compiler reaches the check pointer through a pointer of its own.
        return in_image(address) and binary.dword_at(address) == check_pointer

    flow = Flow(binary)
    problems = []
    checked = set()  # registers that hold the target the last check approved
    for i, (address, mnemonic, operands) in enumerate(flow.code):
        if flow.jumps_into.get(i) or address in flow.functions:
            checked = set()
        register = destination_register(mnemonic, operands)
        if register is not None and mnemonic != "mov":
            checked.discard(register)
        if mnemonic == "mov" and register is not None:
            source = REGISTER.match(operands.rpartition(",")[0])
            if source and source[1] in checked:
                checked.add(register)
            else:
                checked.discard(register)
            continue
        if mnemonic not in ("call", "jmp") or not operands.startswith("*"):
            if mnemonic in ("call", "ret"):
                checked = set()
            continue
        operand = operands[1:]
        absolute = ABSOLUTE.match(operand)
        through = re.fullmatch(r"\(%(\w+)\)", operand)
        target = REGISTER.match(operand)
        if absolute and int(absolute[1], 16) in iat_range:
            continue
        if target and flow.holds(i, target[1], lambda a: a in iat_range):
            continue  # another DLL's function, its address read from the import table
        is_check = (absolute and int(absolute[1], 16) == check_pointer) or (
            through and flow.holds(i, through[1], holds_check_pointer))
        if is_check:
            # The target is in ecx; so is any register that was copied into ecx and kept since.
            copies = {"ecx"}
            for j in range(i - 1, max(i - 12, -1), -1):
                _, m, o = flow.code[j]
                if m in ("call", "ret", "jmp") or flow.jumps_into.get(j + 1):
                    break
                if m == "mov" and destination_register(m, o) == "ecx":
                    source = REGISTER.match(o.rpartition(",")[0])
                    if source:
                        copies.add(source[1])
                    break
            checked = copies
            continue
        if target is None or target[1] not in checked:
            problems.append(f"indirect {mnemonic} at 0x{address:x} ({operands}) is not preceded by the guard's check")
        checked = set()
    return problems


def check_version(binary, _):
    return [] if binary.resources(RT_VERSION) else ["no version resource"]


def check_no_debug(binary, _):
    problems = []
    if binary.pe.FILE_HEADER.NumberOfSymbols:
        problems.append(f"{binary.pe.FILE_HEADER.NumberOfSymbols} symbols in the shipped file")
    debug = [binary.name_of(s) for s in binary.pe.sections if binary.name_of(s).startswith(".debug")]
    if debug:
        problems.append(f"debug information in the shipped file: {len(debug)} sections ({', '.join(debug)})")
    return problems


def check_paths(binary, options):
    found = []
    for text in options.forbid:
        for encoded in (text.encode(), text.encode("utf-16-le")):
            if encoded in binary.data:
                found.append(text)
                break
    return [f"holds {text!r}" for text in found]


def check_subsystem(binary, _):
    header = binary.pe.OPTIONAL_HEADER
    problems = []
    for what, major, minor in (("subsystem", header.MajorSubsystemVersion, header.MinorSubsystemVersion),
                               ("operating system", header.MajorOperatingSystemVersion,
                                header.MinorOperatingSystemVersion)):
        if (major, minor) > (5, 1):
            problems.append(f"its {what} version {major}.{minor} is later than Windows XP's 5.1")
    return problems


def check_manifest(binary, _):
    manifests = binary.resources(RT_MANIFEST)
    if not manifests:
        return ["no manifest: a 32-bit program without one gets file and registry virtualisation"]
    text = manifests[0].decode("utf-8", errors="replace")
    level = re.search(r"<requestedExecutionLevel\b([^>]*)>", text)
    if not level or not re.search(r"level=[\"']asInvoker[\"']", level[1]):
        return ["the manifest does not ask for asInvoker"]
    if not re.search(r"uiAccess=[\"']false[\"']", level[1]):
        return ["the manifest does not refuse UI access"]
    return []


def check_signature(binary, _):
    security = binary.directory("IMAGE_DIRECTORY_ENTRY_SECURITY")
    if security.Size == 0:
        return ["not signed"]
    # The certificate table's address is a file offset, not an RVA.
    blob = binary.data[security.VirtualAddress:security.VirtualAddress + security.Size]
    if OID_SHA256 not in blob:
        return ["the signature's digests are not SHA-256"]
    weak = [name for name, oid in WEAK_DIGESTS.items() if oid in blob]
    if weak:
        return [f"the signature also uses {', '.join(weak)}"]
    return signed_while_valid(binary.path)


def asn1_time(text):
    """osslsigncode's times ("Jan  1 00:00:00 2020 GMT") as seconds since 1970."""
    return calendar.timegm(time.strptime(" ".join(text.split()), "%b %d %H:%M:%S %Y GMT"))


def signed_while_valid(path):
    """The signer's certificate was valid when the file was signed: at its time stamp, or without one at the
    signing time that the signature gives. A certificate out of its time makes a signature that does not
    verify."""
    report = subprocess.run(["osslsigncode", "verify", "-in", path], capture_output=True, text=True).stdout
    signer = re.search(r"Signer's certificate:.*?notBefore : (.*?)\n\s*notAfter : (.*?)\n", report, re.S)
    when = re.search(r"Timestamp time: (.*?)\n", report) or re.search(r"Signing time: (.*?)\n", report)
    if not signer or not when:
        return ["osslsigncode finds no signer's certificate or no signing time in the signature"]
    start, end, signed = (asn1_time(text) for text in (signer.group(1), signer.group(2), when.group(1)))
    if not start <= signed <= end:
        return [f"signed at {when.group(1).strip()} with a certificate valid only from {signer.group(1).strip()} "
                f"to {signer.group(2).strip()}: the signature does not verify"]
    return []


# name, applies to (modules, programs), check. Signing is added by --signed.
RULES = [
    ("aslr", {"module", "program"}, check_aslr),
    ("nx", {"module", "program"}, check_nx),
    ("sections", {"module", "program"}, check_sections),
    ("stack-cookies", {"module", "program"}, check_stack_cookies),
    ("no-seh", {"module", "program"}, check_no_seh),
    ("control-flow-guard", {"module"}, check_guard),
    ("guard-table", {"module"}, check_guard_table),
    ("guarded-calls", {"module"}, check_guarded_calls),
    ("version-resource", {"module", "program"}, check_version),
    ("no-debug-information", {"module", "program"}, check_no_debug),
    ("no-build-paths", {"module", "program"}, check_paths),
    ("windows-xp", {"module"}, check_subsystem),
    ("as-invoker", {"module", "program"}, check_manifest),
]
SIGNED_RULE = ("signed-sha256", {"module", "program"}, check_signature)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--module", dest="modules", action="append", default=[], metavar="DLL")
    parser.add_argument("--program", dest="programs", action="append", default=[], metavar="EXE")
    parser.add_argument("--signed", action="store_true")
    parser.add_argument("--forbid", action="append", default=[], metavar="TEXT")
    parser.add_argument("--guard-table", nargs="+", metavar="NAME")
    parser.add_argument("--rules", help="check only these rules (comma-separated names)")
    options = parser.parse_args()
    if not options.modules and not options.programs:
        parser.error("name at least one --module or --program")
    rules = RULES + ([SIGNED_RULE] if options.signed else [])
    if options.rules:
        chosen = options.rules.split(",")
        unknown = [name for name in chosen if name not in {rule[0] for rule in rules}]
        if unknown:
            parser.error(f"no rule named {', '.join(unknown)}")
        rules = [rule for rule in rules if rule[0] in chosen]
    broken = 0
    for kind, paths in (("module", options.modules), ("program", options.programs)):
        for path in paths:
            try:
                binary = Binary(path, kind)
            except (OSError, pefile.PEFormatError) as error:
                print(f"check-hardening: {path}: {error}", file=sys.stderr)
                return 2
            for name, kinds, check in rules:
                if kind not in kinds:
                    continue
                for problem in check(binary, options):
                    print(f"{path}: {name}: {problem}")
                    broken += 1
    if broken:
        print(f"check-hardening: {broken} rule{'s' if broken != 1 else ''} broken")
        return 1
    print("check-hardening: every rule kept")
    return 0


if __name__ == "__main__":
    sys.exit(main())
