// low
