// Signals that end huffz take the temporary being written with them.
#pragma once

void removeTemporaryOnSignals();
