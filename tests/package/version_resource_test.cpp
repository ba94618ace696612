// tarn.exe and patgen.exe carry the project version in a Windows version
// resource: the fixed block (VS_FIXEDFILEINFO) with the numbers and the
// strings that Explorer's file properties show.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

const std::string bin_dir = PACKAGE_BIN_DIR;
const std::string version = PACKAGE_VERSION;

std::string read_bytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string utf16(const std::string &ascii)
{
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

std::uint32_t dword(const std::string &bytes, std::size_t at)
{
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k)
        v = v << 8 | static_cast<unsigned char>(bytes[at + k]);
    return v;
}

// The value of a StringFileInfo entry: after the key and its NUL come
// padding NULs, then the value.
std::string string_value(const std::string &bytes, const std::string &key)
{
    std::size_t at = bytes.find(utf16(key) + std::string(2, '\0'));
    if (at == std::string::npos)
        return "<no " + key + ">";
    at += 2 * key.size();
    while (at + 1 < bytes.size() && bytes[at] == '\0' && bytes[at + 1] == '\0')
        at += 2;
    std::string value;
    for (; at + 1 < bytes.size() && (bytes[at] != '\0' || bytes[at + 1] != '\0'); at += 2)
        value += bytes[at];
    return value;
}

void expect_version_resource(const std::string &program)
{
    const std::string bytes = read_bytes(bin_dir + "/" + program + ".exe");
    ASSERT_FALSE(bytes.empty()) << program << ".exe was not built";
    unsigned major = 0, minor = 0, patch = 0;
    ASSERT_EQ(std::sscanf(version.c_str(), "%u.%u.%u", &major, &minor, &patch), 3);

    const std::size_t fixed = bytes.find(std::string("\xBD\x04\xEF\xFE", 4));
    ASSERT_NE(fixed, std::string::npos) << "no VS_FIXEDFILEINFO in " << program << ".exe";
    const std::uint32_t ms = major << 16 | minor, ls = patch << 16;
    EXPECT_EQ(dword(bytes, fixed + 8), ms);    // file version
    EXPECT_EQ(dword(bytes, fixed + 12), ls);
    EXPECT_EQ(dword(bytes, fixed + 16), ms);   // product version
    EXPECT_EQ(dword(bytes, fixed + 20), ls);

    EXPECT_EQ(string_value(bytes, "FileVersion"), version);
    EXPECT_EQ(string_value(bytes, "ProductVersion"), version);
    EXPECT_EQ(string_value(bytes, "ProductName"), "tarn");
    EXPECT_EQ(string_value(bytes, "OriginalFilename"), program + ".exe");
}

}  // namespace

TEST(Versions, WindowsProgramsCarryTheVersionResource)
{
    expect_version_resource("tarn");
    expect_version_resource("patgen");
}
