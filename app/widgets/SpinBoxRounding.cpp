/*
 * Turns keyboard tracking off and marks the box with a dynamic property; the query wants both the
 * mark and tracking still off.
 */
#include "app/widgets/SpinBoxRounding.h"

#include <QAbstractSpinBox>

namespace {

const char* const kRoundsProperty = "vmqRoundsWhenEditingFinishes";

}  // namespace

void SpinBox_RoundWhenEditingFinishes(QAbstractSpinBox* box)
{
    box->setKeyboardTracking(false);
    box->setProperty(kRoundsProperty, true);
}

bool SpinBox_RoundsWhenEditingFinishes(const QAbstractSpinBox* box)
{
    return box->property(kRoundsProperty).toBool() && !box->keyboardTracking();
}
