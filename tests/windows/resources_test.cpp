// This executable carries the program's resource script, so what the program
// declares to Windows (icon, manifest, version block) is read back here as the
// system reads it.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <cwchar>
#include <string>
#include <string_view>
#include <vector>
#include <windows.h>

namespace {

// A null module means the running executable, so the view points into its mapped image: it stays
// valid while the program runs and nothing has to free it. A failed step gives an empty view.
std::string_view resourceBytes(const wchar_t* name, const wchar_t* type) {
    const HRSRC found = ::FindResourceW(nullptr, name, type);
    if (!found)
        return {};
    const HGLOBAL loaded = ::LoadResource(nullptr, found);
    const void* bytes = loaded ? ::LockResource(loaded) : nullptr;
    if (!bytes)
        return {};
    return {static_cast<const char*>(bytes), ::SizeofResource(nullptr, found)};
}

std::wstring ownPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), path.size());
        // GetModuleFileNameW returns the length without the terminator when the path fits, and the
        // whole buffer size when it was cut off. With room for 260 characters, 259 is a full path
        // and 260 a truncated one, so the buffer doubles to 520 and the call is repeated. A failed
        // call returns 0 and yields an empty path.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// Holds a copy of the version resource read from the executable's file. It is empty when the size
// query or the read fails, and find then answers null for every key. Pointers from find lead into
// data_, so they must not outlive the block.
class VersionBlock {
public:
    VersionBlock() {
        const std::wstring path = ownPath();
        DWORD ignored = 0;
        data_.resize(::GetFileVersionInfoSizeW(path.c_str(), &ignored));
        if (data_.empty() ||
            !::GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(data_.size()), data_.data()))
            data_.clear();
    }
    bool empty() const { return data_.empty(); }

    // What VerQueryValueW finds under `key`; its length is in bytes for binary
    // values and in characters for texts. Null when absent.
    const void* find(const wchar_t* key, UINT& length) const {
        void* found = nullptr;
        length = 0;
        // A value of zero length counts as absent, so a non-null result has something to read.
        if (data_.empty() || !::VerQueryValueW(data_.data(), key, &found, &length) || length == 0)
            return nullptr;
        return found;
    }

private:
    std::vector<char> data_;
};

TEST(WindowsResources, versionBlockIsOneZeroZeroZeroForUsEnglishAndCodePage1252) {
    const VersionBlock block;
    ASSERT_FALSE(block.empty()) << "no version block";

    UINT length = 0;
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(block.find(L"\\", length));
    ASSERT_NE(fixed, nullptr);
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Each half packs two 16-bit numbers: 0x00010000 is 1 in the high word and 0 in the low one,
    // so with a zero LS half the version reads 1.0.0.0.
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);
    EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS__WINDOWS32));
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    const auto* translation =
        static_cast<const WORD*>(block.find(L"\\VarFileInfo\\Translation", length));
    ASSERT_NE(translation, nullptr);
    ASSERT_GE(length, 2 * sizeof(WORD));
    EXPECT_EQ(translation[0], 0x0409); // US English
    EXPECT_EQ(translation[1], 1252);

    // The middle of each key is the language and code page checked above as eight hex digits:
    // 0x0409, then 1252 = 0x04E4. A change of translation changes these keys too.
    for (const wchar_t* key : {L"\\StringFileInfo\\040904E4\\FileVersion",
                               L"\\StringFileInfo\\040904E4\\ProductVersion"}) {
        SCOPED_TRACE(std::string(key, key + std::wcslen(key)));
        const auto* text = static_cast<const wchar_t*>(block.find(key, length));
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::wstring_view(text), L"1.0.0.0");
    }
}

TEST(WindowsResources, manifestDeclaresScalingStylesAndNoElevation) {
    const std::string_view manifest =
        resourceBytes(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    ASSERT_FALSE(manifest.empty()) << "no manifest with id 1";
    // This is a plain search of the raw bytes, so attribute order, quotes and spacing must match
    // exactly; a manifest that means the same but is written differently fails here.
    for (std::string_view expected : {
             R"(level="asInvoker")", R"(uiAccess="false")", ">true/pm<", ">PerMonitorV2<",
             R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
             "{e2011457-1546-43c5-a5fe-008deee3d3f0}", // Vista
             "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", // 7
             "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", // 8
             "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", // 8.1
             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", // 10
         }) {
        EXPECT_NE(manifest.find(expected), std::string_view::npos) << expected;
    }

    // The loader must accept it: a malformed manifest stops the program from starting.
    ACTCTXW context{};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID | ACTCTX_FLAG_HMODULE_VALID;
    context.hModule = ::GetModuleHandleW(nullptr);
    context.lpResourceName = MAKEINTRESOURCEW(1);
    const std::wstring path = ownPath();
    // The structure holds only a pointer, so path has to live until CreateActCtxW returns.
    context.lpSource = path.c_str();
    const HANDLE activation = ::CreateActCtxW(&context);
    EXPECT_NE(activation, INVALID_HANDLE_VALUE) << "error " << ::GetLastError();
    if (activation != INVALID_HANDLE_VALUE)
        ::ReleaseActCtx(activation);
}

TEST(WindowsResources, mainIconHasImagesTheSystemCanPick) {
    ASSERT_FALSE(resourceBytes(L"MAINICON", MAKEINTRESOURCEW(14)).empty()) // RT_GROUP_ICON
        << "no icon named MAINICON";
    for (int size : {16, 32}) {
        SCOPED_TRACE(size);
        const HANDLE icon = ::LoadImageW(::GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON, size,
                                         size, LR_DEFAULTCOLOR);
        EXPECT_NE(icon, nullptr) << "error " << ::GetLastError();
        // Without LR_SHARED each loaded icon belongs to the caller, which has to destroy it.
        if (icon)
            ::DestroyIcon(static_cast<HICON>(icon));
    }
}

} // namespace
