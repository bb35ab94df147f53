/*
 * Returns a reference to its initial state field by field, so a new field needs its own line in
 * Reset.
 */
#include "io/StructReference.h"

StructReference::~StructReference() = default;

void StructReference::Reset()
{
    defined = false;
    image.release();
    position = 0;
    x = y = w = h = 0;
    dx = dy = 0.0;
    auxInt = 0;
    auxList.clear();
    auxValues.fill(0.0);
    auxValue = 0.0;
}
