#pragma once

class QDoubleSpinBox;
class QSpinBox;

// The black-level and gain boxes of a viewer (the main one and the file
// views share them).

// Gain steps by 0.05 below 2, else by a tenth of its integer part (37.9
// steps by 3.7).
void ViewerLevels_AdjustGainStep(QDoubleSpinBox* gainBox);

// Sets both boxes without their signals; the gain step follows the value
// unless the gain box was already silenced (a locked viewer keeps its step).
void ViewerLevels_SetBoxes(QSpinBox* blackBox, QDoubleSpinBox* gainBox, int blackLevel, double gain);
