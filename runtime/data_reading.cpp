// DATA reading: RESTORE, and READ with the item-kind by target conversion table.
#include "runtime/data_reading.h"

#include "runtime/end_of_run_hooks.h"
#include "runtime/number_text.h"
#include "runtime/numeric_helpers.h"
#include "runtime/runtime_errors.h"

namespace tdl {

DataBlock* currentDataBlock = nullptr;

DataBlock* restoreData(DataBlock* block) {
    if (block != nullptr) block->readIndex = 0;
    currentDataBlock = block;
    return block;
}

namespace {

// The item READ takes next, or null after raising the out-of-data error (the run has ended
// unless its end was already under way). The read index moves once the caller has stored.
const DataItem* nextDataItem() {
    DataBlock* block = currentDataBlock;
    if (block == nullptr || block->items == nullptr || block->readIndex < 0 ||
        block->readIndex >= block->count) {
        raiseRuntimeError(ERR_OUT_OF_DATA);
        requestEndOfRun();
        return nullptr;
    }
    return &block->items[block->readIndex];
}

void advanceDataBlock() {
    ++currentDataBlock->readIndex;
}

} // namespace

void readDataInt(int32_t* target) {
    const DataItem* item = nextDataItem();
    if (item == nullptr) return;
    *target = item->text != nullptr ? cStringToInt(item->text) : truncToInt32(item->value);
    advanceDataBlock();
}

void readDataFloat(double* target) {
    const DataItem* item = nextDataItem();
    if (item == nullptr) return;
    *target = item->text != nullptr ? cStringToDouble(item->text) : item->value;
    advanceDataBlock();
}

void readDataString(StringValue& target) {
    const DataItem* item = nextDataItem();
    if (item == nullptr) return;
    if (item->text != nullptr) {
        stringAssignCString(target, item->text);
    } else {
        stringFromDouble(target, item->value);
    }
    advanceDataBlock();
}

} // namespace tdl
