/*
 * Fills the two level boxes with their signals blocked and derives the gain step from the gain.
 */
#include "view/ViewerLevelsBoxes.h"

#include <QDoubleSpinBox>
#include <QSpinBox>

void ViewerLevels_AdjustGainStep(QDoubleSpinBox* gainBox)
{
    const double value = gainBox->value();
    gainBox->setSingleStep(value >= 2.0 ? int(value) / 10.0 : 0.05);
}

void ViewerLevels_SetBoxes(QSpinBox* blackBox, QDoubleSpinBox* gainBox, int blackLevel, double gain)
{
    const bool blackBlocked = blackBox->blockSignals(true);
    blackBox->setValue(blackLevel);
    // Restoring the earlier state, rather than false, keeps an already silenced box silent.
    blackBox->blockSignals(blackBlocked);
    const bool gainBlocked = gainBox->blockSignals(true);
    gainBox->setValue(gain);
    if (!gainBlocked)
        ViewerLevels_AdjustGainStep(gainBox);
    gainBox->blockSignals(gainBlocked);
}
