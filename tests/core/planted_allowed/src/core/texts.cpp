// Stands for the catalogue: its presence makes the check ask that every
// allowed text is still somewhere in the tree.
