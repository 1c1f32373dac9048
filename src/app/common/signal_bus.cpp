/*
 * Defines signalBus, one object that lives as long as the program.
 */
#include "app/common/signal_bus.h"

SignalBus signalBus;
