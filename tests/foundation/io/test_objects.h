// Persistent classes and in-memory streams shared by the object-stream tests.
#pragma once

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/io/object_record.h"

namespace orvel::test {

// A graph node: a value, a label, a non-owning link to any node (itself included) and owned
// children through shared handles.
class Node : public io::Object {
    ORVEL_STORED_TYPE("class orvel::test::Node")

    Node() = default;
    explicit Node(int32_t v, std::string l = {}) : value(v), label(std::move(l)) {}

    void save(io::OStream& stream) override
    {
        io::write_represented(stream, {1, 1, stored_type_name});
        stream.write_int32(value);
        stream.write_string(label);
        stream.write_object(link, link ? link->stored_type() : stored_type_name);
        stream.write_int32(int32_t(children.size()));
        for (const SharedPtr<Node>& child : children) io::write_shared(stream, child);
    }
    void load(io::IStream& stream) override
    {
        io::InRepresented version{0, 1, 1, 1, stored_type_name};
        if (!io::read_represented(stream, version)) return;
        stream.read_int32(value);
        stream.read_string(label);
        io::Object* read = stream.read_object();
        link = dynamic_cast<Node*>(read);
        int32_t count = 0;
        stream.read_int32(count);
        for (int32_t i = 0; i < count && !stream.fail(); ++i) {
            SharedPtr<Node> child;
            io::read_shared(stream, child);
            if (!stream.fail()) children.push_back(child);
        }
    }

    int32_t                      value = 0;
    std::string                  label;
    Node*                        link = nullptr;
    std::vector<SharedPtr<Node>> children;
};

// A class derived from Node, stored under its own name.
class Leaf : public Node {
    ORVEL_STORED_TYPE("class orvel::test::Leaf")

    using Node::Node;
    void save(io::OStream& stream) override
    {
        Node::save(stream);
        stream.write_float(weight);
    }
    void load(io::IStream& stream) override
    {
        Node::load(stream);
        stream.read_float(weight);
    }
    float weight = 0.5f;
};

// A class that no reader has a factory for.
class Stranger : public io::Object {
    ORVEL_STORED_TYPE("class orvel::test::Stranger")

    void save(io::OStream& stream) override { stream.write_int32(77); stream.write_string("abc"); }
    void load(io::IStream& stream) override { int32_t v; stream.read_int32(v); }
};

inline Factory<Node> node_factory;
inline Factory<Leaf> leaf_factory;

// The little-endian bytes of an int32.
inline std::string le32(int32_t v)
{
    std::string s(4, '\0');
    std::memcpy(s.data(), &v, 4);
    return s;
}

// An output and an input stream over one in-memory buffer.
struct MemoryStreams {
    std::stringbuf buffer{std::ios_base::in | std::ios_base::out | std::ios_base::binary};
    io::OStream    out{&buffer};

    std::string bytes() const { return buffer.str(); }
};

// A readable stream over fixed bytes.
struct MemoryInput {
    explicit MemoryInput(const std::string& bytes)
        : buffer(bytes, std::ios_base::in | std::ios_base::binary) {}
    std::stringbuf buffer;
    io::IStream    in{&buffer};
};

}  // namespace orvel::test

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

#include "foundation/core/log_channel.h"

namespace orvel::test {

// The text of this process's log file from `offset` on. Test programs running side by side
// share the log's name and move each other's files to ".prev", so the file is read through
// the descriptor this process writes to rather than by its name.
inline std::string log_text(size_t offset = 0)
{
    std::string log = io::error_log().log_file_path();
    std::string stem = log.substr(0, log.rfind(".log"));
    std::string text;
    if (DIR* fds = ::opendir("/proc/self/fd")) {
        while (dirent* entry = ::readdir(fds)) {
            std::string link = std::string("/proc/self/fd/") + entry->d_name;
            char        target[4096];
            ssize_t     n = ::readlink(link.c_str(), target, sizeof target - 1);
            if (n <= 0) continue;
            std::string path(target, size_t(n));
            if (path.rfind(stem, 0) != 0 || path.find(".log") == std::string::npos ||
                path.find(".log.ini") != std::string::npos)
                continue;
            std::ifstream file(link, std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            break;
        }
        ::closedir(fds);
    }
    return offset < text.size() ? text.substr(offset) : std::string();
}

// The log's current length, a mark to pass to log_text later.
inline size_t log_mark()
{
    io::warning_log().entry() << "mark" << std::endl;  // opens the file when it is not open yet
    return log_text().size();
}

}  // namespace orvel::test
