/*
 * Walks the import table of a module already loaded in memory and hands each import made by name
 * to a callback, along with the slot that holds its address. PatchImport stops at the first match
 * and swaps the address in that slot; ListImports lets the walk run to its end and collects the
 * names.
 */
#include "ImportPatch.h"

#include <cstring>

namespace {

const IMAGE_IMPORT_DESCRIPTOR* FirstImport(HMODULE module) {
  auto* base = reinterpret_cast<const BYTE*>(module);
  auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  // A module that imports nothing has no table, and the walk then visits nothing.
  if (imports.VirtualAddress == 0) return nullptr;
  return reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
}

template <typename Visit>
void ForEachImport(HMODULE module, const char* dll, Visit visit) {
  auto* base = reinterpret_cast<BYTE*>(module);
  for (auto* entry = FirstImport(module); entry != nullptr && entry->Name != 0; ++entry) {
    const char* dllName = reinterpret_cast<const char*>(base + entry->Name);
    if (dll != nullptr && _stricmp(dllName, dll) != 0) continue;
    // Names and slots run in parallel. The loader has overwritten the slots with addresses, so the
    // names are read from the separate table.
    auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(
        base + (entry->OriginalFirstThunk != 0 ? entry->OriginalFirstThunk : entry->FirstThunk));
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + entry->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      // An import by ordinal has no name to match or list.
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
      auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (visit(dllName, reinterpret_cast<const char*>(byName->Name), slots)) return;
    }
  }
}

}  // namespace

void* PatchImport(HMODULE module, const char* dll, const char* function, void* replacement) {
  void* replaced = nullptr;
  ForEachImport(module, dll, [&](const char*, const char* name, IMAGE_THUNK_DATA* slot) {
    if (std::strcmp(name, function) != 0) return false;
    DWORD protection = 0;
    // The slot may lie in read-only memory, so it is opened for the write and its former
    // protection put back afterwards.
    VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &protection);
    replaced = reinterpret_cast<void*>(slot->u1.Function);
    slot->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
    VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, protection, &protection);
    return true;
  });
  return replaced;
}

std::vector<std::string> ListImports(HMODULE module, const char* dll) {
  std::vector<std::string> names;
  ForEachImport(module, dll, [&](const char* dllName, const char* name, IMAGE_THUNK_DATA*) {
    names.push_back(std::string(dllName) + "!" + name);
    return false;
  });
  return names;
}
