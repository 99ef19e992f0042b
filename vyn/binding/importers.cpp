/*
 * Keeps the existing importers in one list of plain pointers: construction appends, destruction
 * removes, and binding walks the list in order.
 */
#include "vyn/binding/importers.h"

#include <algorithm>

std::vector<vyn::VynImporter*>& vyn_importer_list()
{
    static std::vector<vyn::VynImporter*> list;
    return list;
}

void vyn_register_importer(vyn::VynImporter* importer) { vyn_importer_list().push_back(importer); }

void vyn_bind_importers(const std::vector<vyn::VynImporter*>& list)
{
    for (vyn::VynImporter* importer : list) importer->bind();
}

namespace vyn {

// Only the pointer is stored, because the derived part does not exist yet and bind() cannot be
// called from here.
VynImporter::VynImporter() { vyn_register_importer(this); }

VynImporter::~VynImporter()
{
    auto& list = vyn_importer_list();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

}  // namespace vyn
