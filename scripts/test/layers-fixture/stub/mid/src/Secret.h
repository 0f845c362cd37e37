// private to mid
