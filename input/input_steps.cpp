// The input steps of start-up, the frame step, the idle wait and shutdown (see input_steps.h).
#include "input/input_steps.h"

#include "input/input_state.h"
#include "input/joysticks.h"
#include "input/keyboard.h"
#include "input/mice.h"

namespace tdl {

void createInputObject() {
    // The object starts empty. Devices come only from a later initInput.
    inputState = new InputState();
    constructInput(*inputState);
}

void pollKeyboardStep() {
    if (inputState == nullptr) return;
    keyPollCounter = 0;
    pollKeyboard(*inputState);
}

void pollKeyboardAndMice() {
    if (inputState == nullptr) return;
    pollKeyboardStep();
    MouseReading reading;
    // reading is scratch and its values are discarded. Only the resetting side effect of each read
    // matters.
    for (uint32_t i = 0; i < inputState->mice.count; ++i)
        readMouseState(*inputState, &reading, true);
}

void readMouseSnapshot(int32_t values[4]) {
    getMouseStateCommand(&values[0], &values[1], &values[2], &values[3]);
}

bool controllerActive() {
    return inputState != nullptr && joysticksShowActivity(*inputState);
}

void destroyInputObject() {
    // Tear-down comes before delete. Nulling inputState makes the later steps return early.
    if (inputState == nullptr) return;
    destroyInput(*inputState);
    delete inputState;
    inputState = nullptr;
}

} // namespace tdl
