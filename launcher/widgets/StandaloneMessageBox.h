#pragma once

// Lets every part of the launcher, with or without a window (downloader,
// preference store), show real modal boxes: installs the launcher's styled
// box as the presenter behind MessageBoxes.
void InstallStandaloneMessageBoxPresenter();
