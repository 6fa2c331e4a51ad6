#include "timesheet/TextGridModel.h"
