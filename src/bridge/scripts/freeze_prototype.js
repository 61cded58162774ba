// Keeps page code from planting members on every object the bridge handles.
Object.freeze(Object.prototype);
