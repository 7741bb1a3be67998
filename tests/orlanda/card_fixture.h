// card_fixture.h: the simulated card with the library's state as at load, for tests that link the
// library's parts.
#pragma once

#include "simulated_card.h"
#include "state.h"

namespace pvtest {

class OnCard : public SimulatedCard {
  protected:
    void SetUp() override {
        SimulatedCard::SetUp();
        orlanda::state() = orlanda::State{};
    }
};

} // namespace pvtest
