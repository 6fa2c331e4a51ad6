// Filled by the storage module.
