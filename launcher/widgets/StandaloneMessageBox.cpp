/*
 * Forwards to StyledMessageBox::Install, making Run the presenter.
 */
#include "StandaloneMessageBox.h"

#include "StyledMessageBox.h"

void InstallStandaloneMessageBoxPresenter()
{
    StyledMessageBox::Install();
}
