// Starting a program on Windows: CreateProcess with its standard handles on the files.
#include <windows.h>

#include <string>

#include "support/program.h"

namespace kv::test {

namespace fs = std::filesystem;

namespace {
HANDLE inheritable(const fs::path& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

// One argument as the C runtime's command-line parser reads it back.
std::wstring quoted(const std::wstring& arg) {
    std::wstring out = L"\"";
    std::size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out.push_back(c);
    }
    out.append(slashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}
}  // namespace

std::size_t open_descriptors() {
    DWORD handles = 0;
    ::GetProcessHandleCount(::GetCurrentProcess(), &handles);
    return handles;
}

Outcome run_program(const std::string& program, const fs::path& dir, const fs::path& logs,
                    const std::string& input, const std::vector<std::string>& args) {
    const fs::path in = logs / "stdin";
    const fs::path out = logs / "stdout";
    const fs::path err = logs / "stderr";
    write_file(in, input);
    HANDLE i = inheritable(in, GENERIC_READ, OPEN_EXISTING);
    HANDLE o = inheritable(out, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE e = inheritable(err, GENERIC_WRITE, CREATE_ALWAYS);
    std::wstring command = quoted(fs::path(program).wstring());
    for (const std::string& arg : args) command += L" " + quoted(fs::path(arg).wstring());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = i;
    startup.hStdOutput = o;
    startup.hStdError = e;
    PROCESS_INFORMATION process{};
    int status = -1;
    DWORD error = 0;  // why the program did not start
    if (i != INVALID_HANDLE_VALUE && o != INVALID_HANDLE_VALUE && e != INVALID_HANDLE_VALUE &&
        ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(),
                         &startup, &process)) {
        ::WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        if (::GetExitCodeProcess(process.hProcess, &code)) status = static_cast<int>(code);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    } else {
        error = ::GetLastError();
    }
    for (HANDLE h : {i, o, e}) {
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
    if (error != 0) return {status, "", "not started: Windows error " + std::to_string(error)};
    return {status, file_text(out), file_text(err)};
}

int run_program_without_streams(const std::string& program, const fs::path& dir) {
    std::wstring command = quoted(fs::path(program).wstring());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;  // all three null: no standard handles at all
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                          nullptr, dir.c_str(), &startup, &process)) {
        return -1;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    int status = ::GetExitCodeProcess(process.hProcess, &code) ? static_cast<int>(code) : -1;
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return status;
}

}  // namespace kv::test
