set version 1.8b8
