#include "vyn/binding/importers.h"

#include <algorithm>
#include <vector>

namespace vyn {

namespace {

std::vector<VynImporter*>& importers_()
{
    static std::vector<VynImporter*> list;
    return list;
}

}  // namespace

VynImporter::VynImporter() { importers_().push_back(this); }

VynImporter::~VynImporter()
{
    auto& list = importers_();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void importers_bind()
{
    for (VynImporter* importer : importers_()) importer->bind();
}

}  // namespace vyn
