#pragma once

// Lets code without a window (downloader, preference store) show real modal
// boxes: installs a presenter into MessageBoxes that runs a QMessageBox.
void InstallStandaloneMessageBoxPresenter();
