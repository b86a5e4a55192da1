/*
 * Storage for the input matrix, column colours and colour flag.
 */
#include "canonical/canon_input.h"

ByteMatrix canonInput;
IntMatrix colourMatrix;
int useColumnColours = 0;
