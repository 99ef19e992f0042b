// Small files for the XML and configuration tests, made in a folder of their own per test.
#pragma once

#include "platform/code_page.h"
#include "platform/process.h"

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace orvel::test {

// A fresh folder named after the running test, removed with the fixture.
class XmlFiles {
public:
    XmlFiles()
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = platform::temp_folder() + "orvel_xml_" + std::to_string(::getpid()) + "_" +
                  info->test_suite_name() + "_" + info->name() + "/";
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
    }
    ~XmlFiles() { std::filesystem::remove_all(folder_); }

    std::string path(const std::string& name) const { return folder_ + name; }

    std::string write(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(path(name), std::ios::binary) << bytes;
        return path(name);
    }

    std::string read(const std::string& name) const
    {
        std::ifstream     in(path(name), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }

private:
    std::string folder_;
};

// Runs f and expects it to throw an E whose text is `text`.
template <class E, class F>
void expect_failure(F&& f, const std::string& text)
{
    try {
        f();
        ADD_FAILURE() << "no exception, expected: " << text;
    } catch (const E& e) {
        EXPECT_EQ(std::string(e.what()), text);
    }
}

// A document as UTF-16 bytes: a byte-order mark, then the text in the given byte order.
inline std::string utf16_file(const std::string& utf8, bool little_endian)
{
    return (little_endian ? "\xFF\xFE" : "\xFE\xFF") + platform::utf16_bytes_from_utf8(utf8, little_endian);
}

// True when libxml2 on its own, as an ordinary XML tool uses it, parses the bytes.
inline bool plain_parser_loads(const std::string& bytes)
{
    xmlDocPtr doc = xmlReadMemory(bytes.data(), int(bytes.size()), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc == nullptr) return false;
    xmlFreeDoc(doc);
    return true;
}

// Bytes allocated on the heap, mapped blocks included.
inline size_t heap_in_use()
{
    struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

}  // namespace orvel::test
