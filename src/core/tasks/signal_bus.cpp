/*
 * Defines the global bus object for task requests, with static lifetime.
 */
#include "core/tasks/signal_bus.h"

SignalBus signalBus;
