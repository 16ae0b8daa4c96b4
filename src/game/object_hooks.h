#pragma once
// Every object behaviour the game loop calls (updates, Enter actions, check_triggers, the camera
// and the inventory report), gathered from the object modules.
#include "objects/belts.h"
#include "objects/cameras.h"
#include "objects/checkpoints.h"
#include "objects/doors.h"
#include "objects/hazards.h"
#include "objects/items.h"
#include "objects/panels.h"
#include "objects/random_ambience.h"
#include "objects/signs.h"
#include "objects/timers.h"
#include "objects/travel_points.h"
#include "objects/triggers.h"
