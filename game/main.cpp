// tile_link: the program hands over to the engine entry, which runs the game.
#include "frame/entry.h"

int main() {
    return tdl::runApplication(nullptr, nullptr, nullptr, 1);
}
