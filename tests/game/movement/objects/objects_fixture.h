// Board files in a scratch data folder and games to add level objects to.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/io/data_path.h"
#include "game/logic/game.h"
#include "game/movement/objects/fence_post_holder.h"
#include "game/movement/objects/way_map.h"
#include "tests/game/movement/fixtures.h"

namespace orvel::test {

using ek::WayMap;
using Cells = std::vector<ek::way2::Map::Cell>;

// A data folder of its own for each test, removed afterwards.
class ScratchData : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orvel_way_map_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        io::set_data_path(folder_);
    }
    void TearDown() override
    {
        io::set_data_path("");
        std::filesystem::remove_all(folder_);
    }

    void write_file(const std::string& name, const std::string& bytes)
    {
        std::ofstream out(folder_ + "/" + name, std::ios::binary);
        out << bytes;
    }
    // A free board (cost 1, height 0) of W x H cells, changed by `edit` (cell (i, j)).
    std::string write_board(const std::string& name, int32_t width, int32_t height,
                            std::function<void(int32_t, int32_t, ek::way2::Map::Cell&)> edit = {},
                            float cell_size = 1, float ox = 0, float oy = 0)
    {
        Cells cells(size_t(width) * size_t(height), {0, 1.0f, -1});
        if (edit)
            for (int32_t j = 0; j < height; ++j)
                for (int32_t i = 0; i < width; ++i) edit(i, j, cells[size_t(j) * width + i]);
        write_file(name, board_bytes(cell_size, ox, oy, width, height, width * height, cells));
        return name;
    }
    // A way map of the board file, added to the game.
    WayMap* add_way_map(ek::Game& game, const std::string& name)
    {
        SharedPtr<WayMap> map(ek::load_way_map(name));
        game.add_object(map);
        return map.get();
    }

    std::string folder_;
};

inline ek::DefaultFencePostHolder* post_holder(ek::Game& game)
{
    for (ek::Obj* object : game.objects())
        if (auto* holder = dynamic_cast<ek::DefaultFencePostHolder*>(object)) return holder;
    return nullptr;
}

}  // namespace orvel::test
