// Class factories and the process-wide factory registry.
#include "foundation/io/factory.h"

#include <cstdio>
#include <unordered_map>

#include "foundation/io/object.h"

namespace orvel {

namespace {

using FactoryTable = std::unordered_map<std::string, AbstractFactory*>;

// Created by the first factory and never destroyed, so factories that go at exit always find it.
FactoryTable& factory_registry()
{
    static FactoryTable* table = new FactoryTable(100);
    return *table;
}

// Replaces every `from` by `to`; true when anything was replaced.
bool contract_(std::string& name, const std::string& from, const std::string& to)
{
    bool   changed = false;
    size_t at = 0;
    while ((at = name.find(from, at)) != std::string::npos) {
        name.replace(at, from.size(), to);
        changed = true;
    }
    return changed;
}

}  // namespace

// ---- AbstractFactory::AbstractFactory ----
// The first factory under a name stays the registered one; later ones are linked behind it.
AbstractFactory::AbstractFactory(std::string name) : name_(std::move(name))
{
    if (name_.empty()) return;
    FactoryTable& table = factory_registry();
    auto found = table.find(name_);
    if (found != table.end()) {
        next_ = found->second->next_;
        found->second->next_ = this;
    } else {
        table.emplace(name_, this);
    }
}

// ---- AbstractFactory::~AbstractFactory ----
AbstractFactory::~AbstractFactory()
{
    if (name_.empty()) return;
    FactoryTable& table = factory_registry();
    auto found = table.find(name_);
    if (found == table.end()) return;
    if (found->second == this) {
        if (next_)
            found->second = next_;
        else
            table.erase(found);
        return;
    }
    for (AbstractFactory* f = found->second; f; f = f->next_) {
        if (f->next_ == this) {
            f->next_ = next_;
            break;
        }
    }
}

// ---- find_factory ----
// Contraction goes one way only: a short spelling never finds a long one.
AbstractFactory* find_factory(const std::string& name)
{
    FactoryTable& table = factory_registry();
    auto found = table.find(name);
    if (found != table.end()) return found->second;

    std::string short_name = name;
    bool        changed = contract_(short_name, "windows::", "win::");
    changed |= contract_(short_name, "graphics::", "g::");
    changed |= contract_(short_name, "mathematics::", "math::");
    changed |= contract_(short_name, "scene_graph::", "sg::");
    changed |= contract_(short_name, "direct3d::", "d3d::");
    if (!changed) return nullptr;
    found = table.find(short_name);
    return found != table.end() ? found->second : nullptr;
}

// ---- FactoryExc ----
void FactoryExc::form_message() const
{
    std::snprintf(message(), message_capacity, "Factory<%s> not found", name_.c_str());
}

// ---- throw_factory_exception ----
void throw_factory_exception(const char* name)
{
    report_and_throw(SourceLocation{__FILE__, 290, "orvel::throw_factory_exception"},
                     FactoryExc(name ? name : ""));
}

void throw_factory_exception(const std::string& name)
{
    report_and_throw(SourceLocation{__FILE__, 295, "orvel::throw_factory_exception"},
                     FactoryExc(name));
}

}  // namespace orvel
