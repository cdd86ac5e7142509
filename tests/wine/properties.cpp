// Says what Explorer's Properties show of a program and what Windows reads
// from its manifest: the version resource's strings as VerQueryValue gives
// them, a line each ("Name: value"), then the manifest that the loader
// reads (resource 1 of type 24, RT_MANIFEST), as it is.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <vector>

// Reads the program twice: its version resource is copied into a buffer, which the version queries
// then point into, and its manifest is taken from the file loaded as a module. Each stage that
// fails has its own exit code, 2 to 5. The version lines are printed before the manifest is looked
// for, so exit code 5 can follow output.
int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        return 2;
    }
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
    std::vector<unsigned char> info(size);
    // A size of 0 means no version information could be found, and is tested first so that the
    // read is not tried.
    if (size == 0 || GetFileVersionInfoW(argv[1], 0, size, info.data()) == 0) {
        return 3;
    }
    struct translation {
        WORD language;
        WORD code_page;
    }* translations = nullptr;
    UINT length = 0;
    // The first language and code page pair names the string table read below, so an answer too
    // short for one pair ends the run.
    if (VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                       &length) == 0 ||
        length < sizeof *translations) {
        return 4;
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    if (VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) != 0) {
        std::printf("FixedFileVersion: %lu.%lu.%lu.%lu\n", HIWORD(fixed->dwFileVersionMS),
                    LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                    LOWORD(fixed->dwFileVersionLS));
    }
    for (const wchar_t* name :
         {L"CompanyName", L"FileDescription", L"FileVersion", L"InternalName", L"LegalCopyright",
          L"OriginalFilename", L"ProductName", L"ProductVersion", L"Comments"}) {
        wchar_t query[128];
        // Both numbers are four hex digits: language 1033 and code page 1200 give
        // \StringFileInfo\040904b0\CompanyName.
        std::swprintf(query, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translations->language,
                      translations->code_page, name);
        wchar_t* value = nullptr;
        // A string the table lacks just leaves out its line.
        if (VerQueryValueW(info.data(), query, reinterpret_cast<void**>(&value), &length) != 0 &&
            length > 0) {
            std::printf("%ls: %ls\n", name, value);
        }
    }
    // Loaded as data, the program runs none of its code.
    HMODULE program =
        LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    HRSRC manifest =
        program != nullptr ? FindResourceW(program, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)) : nullptr;
    HGLOBAL loaded = manifest != nullptr ? LoadResource(program, manifest) : nullptr;
    // Null passes down from each step, so this one test covers all three.
    if (loaded == nullptr) {
        return 5;
    }
    std::fwrite(LockResource(loaded), 1, SizeofResource(program, manifest), stdout);
    return 0;
}
