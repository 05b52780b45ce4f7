// The Velmora client.
#include "engine/core/log.h"

int main(int, char**) {
    vel::log_line("[game]", "Velmora client: the game scene is not assembled yet");
    return 0;
}
