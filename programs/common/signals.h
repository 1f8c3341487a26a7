// Signals that end huff or huffz take the pending temporaries with them.
#pragma once

namespace huff {

void removeTemporaryOnSignals();

}  // namespace huff
