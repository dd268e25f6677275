#pragma once
// The game's wait window as the model's load status (model/net/load_status.h):
// StandardApplication installs it when it is made, so every run of the
// windows shows it while a game loads.

// Installs WZEMStatus as the window a game start opens over its client.
void installLoadStatusWindow();
