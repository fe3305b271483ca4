#include "datatool/remove.h"

namespace kv {

void remove_slot(GameFiles& files, int slot) {
    PlayerRecord empty = PlayerRecord::decode({});
    empty.name = "*";
    files.players[slot] = empty;
    for (int other = 1; other <= kSlotCount; ++other) {
        files.treaties.at(slot, other) = TreatyElement{};
        files.treaties.at(other, slot) = TreatyElement{};
    }
    if (files.game.bank_president == slot) {
        files.game.bank_president = 0;
        files.game.bank_notice_1 = "";
        files.game.bank_notice_2 = "";
        files.game.bank_notice_3 = "";
    }
}

}  // namespace kv
