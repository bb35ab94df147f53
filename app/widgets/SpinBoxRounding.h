#pragma once

class QAbstractSpinBox;

// Spin boxes whose value a rule changes at each change (an odd kernel size,
// a step): with keyboard tracking the rule would see every typed digit
// ("2" of "20" raised to 3, then 30). Such a box takes a typed number when
// editing finishes (Enter or the focus leaving), so the rule sees it whole;
// the arrows and the wheel still change it at once.
void SpinBox_RoundWhenEditingFinishes(QAbstractSpinBox* box);
// True for a box set up that way.
bool SpinBox_RoundsWhenEditingFinishes(const QAbstractSpinBox* box);
